#!/usr/bin/env bash
# The Windows build under Wine against the Linux build, on the same tree of
# 10,000 files of 1 KiB in 100 folders, all in one run; each rate is files/s
# and the ratio is Wine's over Linux's:
#   - Linux: gui_bench, the real main window in-process (Qt, offscreen), best
#     wall clock of RUNS, the whole process included, as bench/run.sh times it;
#   - Wine: kelomd5.exe in a virtual X server, started by the test driver with
#     the tree on its command line; best of RUNS, from the driver's start
#     until the pane holds every result line. The time until the window exists,
#     mostly Wine starting a process, is also given apart, so that the ratio
#     reads with and without it.
# Wine's floor, a bare loop that lists and reads the same tree the way the
# worker does, is measured in the same server, so the figures show how much of
# the time is Wine's own per-file cost.
# The driver polls the pane's line count: fetching the whole text every 50 ms
# would cost the window thread more and more as the pane fills. The pane's
# text is checked once against md5sum's digests and names.
# Copy: the tree given ten times on the command line fills the pane with
# 100,000 lines; the time from a click on Copy until its box is up is the
# copying (best of COPY_RUNS clicks, answered in between).
# The worker alone: the Windows build's hash_path_bench under Wine, with a
# recording back end for a window, on 8 files of 512 MiB from the page cache,
# keeping many files in flight against hashing one file at a time (median of
# RUNS, the worker's own time, without Wine's start).
# Usage: bench/wine_bench.sh [WORKDIR]   (default /tmp/kelomd5-wine-bench; 4.2 GB)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
self="$root/bench/wine_bench.sh"
work=${1:-/tmp/kelomd5-wine-bench}
runs=${RUNS:-3}
n_files=10000
tree="$work/tree"
exe="$root/build/windows/app/kelomd5.exe"
driver="$root/build/windows/tests/windows/kelomd5_driver.exe"
floor="$root/build/windows/wine_read_floor.exe"
export WINEPREFIX="$root/build/windows/wine-bench" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

now() { date +%s.%N; }
minus() { echo "$1 - $2" | bc -l; }
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
rate() { echo "$n_files / $1" | bc; }
# min A B: the smaller, or B when A is empty
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
# Z:\... as Wine names a Linux path
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# Every call's output goes to a file: a pipe would be inherited and kept open
# by Wine's long-lived processes.
drv() { wine "$driver" "$@" </dev/null; }

# Runs inside xvfb-run (this script calls itself): RUNS timed runs, one line
# each to wine_runs.txt, and the pane's text after the first to wine_pane.txt.
if [ "${KELOMD5_WINE_RUNS:-}" = 1 ]; then
    log="$work/wine.log"
    : >"$log"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        { wineboot --init && wineserver --wait; } </dev/null >>"$log" 2>&1
    fi
    # A persistent server, so that no run pays for starting one.
    wineserver -p </dev/null >/dev/null 2>&1
    trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
    drv >/dev/null 2>&1 || true # usage: starts Wine's services and loads the driver once
    : >"$work/wine_runs.txt"
    t_noop=$(now)
    drv >/dev/null 2>&1 || true
    echo "driver $(minus "$(now)" "$t_noop")" >>"$work/wine_runs.txt"
    # The floor: Wine's own cost of listing and reading the tree, best of RUNS.
    for i in $(seq "$runs"); do
        wine "$floor" "$(winpath "$tree")" </dev/null | tr -d "\r" | sed "s/^/floor $i /" >>"$work/wine_runs.txt"
    done
    for i in $(seq "$runs"); do
        s=$(now)
        drv start "$(winpath "$exe")" "\"$(winpath "$tree")\"" >/dev/null 2>>"$log" ||
            { echo "start failed, see $log"; exit 1; }
        drv wait-window 60000 >/dev/null 2>>"$log" || { echo "no window, see $log"; exit 1; }
        w=$(now)
        drv wait-count "$n_files" 600000 >"$work/wine_count.txt" 2>>"$log" ||
            { echo "the pane did not fill, see $log"; exit 1; }
        e=$(now)
        echo "run $i window $(minus "$w" "$s") total $(minus "$e" "$s")" >>"$work/wine_runs.txt"
        [ "$i" != 1 ] || drv pane >"$work/wine_pane.txt" 2>>"$log"
        drv key esc >/dev/null 2>>"$log"
        drv wait-gone 10000 >/dev/null 2>>"$log" || { echo "the window stayed, see $log"; exit 1; }
    done
    ten_times=$(for _ in $(seq 10); do printf '"%s" ' "$(winpath "$tree")"; done)
    drv start "$(winpath "$exe")" "$ten_times" >/dev/null 2>>"$log" ||
        { echo "start failed, see $log"; exit 1; }
    drv wait-window 60000 >/dev/null 2>>"$log" || { echo "no window, see $log"; exit 1; }
    drv wait-count $((10 * n_files)) 1200000 >/dev/null 2>>"$log" ||
        { echo "the pane did not fill, see $log"; exit 1; }
    for i in $(seq "${COPY_RUNS:-3}"); do
        echo "copy $i $(drv time-copy 600000 2>>"$log" | tr -d '\r')" >>"$work/wine_runs.txt"
        drv answer ok 60000 >/dev/null 2>>"$log"
    done
    drv key esc >/dev/null 2>>"$log"
    drv wait-gone 10000 >/dev/null 2>>"$log" || { echo "the window stayed, see $log"; exit 1; }
    exit 0
fi

scripts/install-deps.sh build-essential cmake ninja-build pkg-config liburing-dev qt6-base-dev libgl-dev \
    fonts-wqy-microhei g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine \
    xvfb xauth locales python3 bc
scripts/windows-locale.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target gui_bench >/dev/null
cmake --preset windows -DKELOMD5_BENCH=ON >/dev/null
cmake --build --preset windows --target kelomd5 kelomd5_driver hash_path_bench >/dev/null
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static bench/wine_read_floor.cpp \
    -o build/windows/wine_read_floor.exe
mkdir -p "$work"

# The mark of a finished tree lies outside it: the program would hash it too.
if [ ! -f "$work/tree.complete" ]; then
    rm -rf "$tree"
    python3 bench/make_tree.py "$tree" 100 100
    touch "$work/tree.complete"
fi
find "$tree" -type f -print0 | xargs -0 md5sum >"$work/md5sum.txt"

echo "== Linux: the main window in-process, Qt offscreen (best of $runs, whole process)"
t_linux=""
for i in $(seq "$runs"); do
    s=$(now)
    QT_QPA_PLATFORM=offscreen build/linux/bench/gui_bench --timeout 600 --lines "$n_files" \
        --idle "$tree" >"$work/gui_run.txt" 2>>"$work/gui_bench.log" ||
        { echo "gui_bench failed, see $work/gui_bench.log"; exit 1; }
    t=$(minus "$(now)" "$s")
    grep -q "^files $n_files " "$work/gui_run.txt" ||
        { echo "the window did not show $n_files result lines"; exit 1; }
    printf 'run %d: %.2fs\n' "$i" "$t"
    t_linux=$(min "$t_linux" "$t")
done
printf 'best %.2fs (%s files/s)\n' "$t_linux" "$(rate "$t_linux")"

echo "== Windows build under Wine, in Xvfb (best of $runs)"
KELOMD5_WINE_RUNS=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$self" "$work"
t_wine="" t_after="" t_start=""
while read -r _ i _ w _ t; do
    printf 'run %d: window after %.2fs, all %d lines after %.2fs (%.2fs after the window)\n' \
        "$i" "$w" "$n_files" "$t" "$(minus "$t" "$w")"
    t_wine=$(min "$t_wine" "$t")
    t_after=$(min "$t_after" "$(minus "$t" "$w")")
    t_start=$(min "$t_start" "$w")
done < <(grep '^run ' "$work/wine_runs.txt")
t_driver=$(awk '$1 == "driver" { print $2 }' "$work/wine_runs.txt")
t_floor=$(awk '$1 == "floor" && $4 == '"$n_files"' { print $6 }' "$work/wine_runs.txt" | sort -g | head -n 1)
[ -n "$t_floor" ] || { echo "the floor's runs did not read $n_files files"; exit 1; }
printf 'best %.2fs (%s files/s); without start-up %.2fs (%s files/s); start-up at best %.2fs\n' \
    "$t_wine" "$(rate "$t_wine")" "$t_after" "$(rate "$t_after")" "$t_start"
printf '(one driver command alone takes %.2fs; both figures hold one or two)\n' "$t_driver"

python3 - "$work/wine_pane.txt" "$work/md5sum.txt" "$n_files" <<'PY' ||
import os, re, sys
pane = open(sys.argv[1], encoding="utf-8", newline="").read()
lines = pane.split("\r\n")
matches = [re.fullmatch(r"([0-9a-f]{32})\u3000([^\r\n]+)", l) for l in lines[:-1]]
if lines[-1] != "" or len(matches) != int(sys.argv[3]) or not all(matches):
    sys.exit(1)
ref = sorted((l[:32], os.path.basename(l[34:].rstrip("\n"))) for l in open(sys.argv[2]))
sys.exit(0 if sorted(m.groups() for m in matches) == ref else 1)
PY
    { echo "the pane's text differs from md5sum's digests and names (see $work/wine_pane.txt)"; exit 1; }
echo "pane: $n_files lines ending CR LF; digests and names equal md5sum's"

t_copy=$(awk '$1 == "copy" { print $3 }' "$work/wine_runs.txt" | sort -g | head -n 1)
[ -n "$t_copy" ] || { echo "no Copy was timed"; exit 1; }
printf 'Copy with %d lines in the pane: best %d ms\n' $((10 * n_files)) "$t_copy"

echo "== the worker alone under Wine: 8 files of 512 MiB (median of $runs)"
eight="$work/eight"
if [ ! -f "$work/eight.complete" ]; then
    rm -rf "$eight"
    mkdir -p "$eight"
    for i in $(seq 8); do head -c $((512 << 20)) /dev/urandom >"$eight/f$i.bin"; done
    touch "$work/eight.complete"
fi
cat "$eight"/* >/dev/null
# worker_median [OPTION...]: "SECONDS PEAK_KIB" of the median run
worker_median() {
    for _ in $(seq "$runs"); do
        wine "$root/build/windows/bench/hash_path_bench.exe" "$@" "$(winpath "$eight")" \
            </dev/null 2>>"$work/wine.log" | tr -d '\r' | awk '{ print $4, $10 }'
    done | sort -g | sed -n "$(((runs + 1) / 2))p"
}
wine "$root/build/windows/bench/hash_path_bench.exe" --output "$(winpath "$work/eight.out")" \
    "$(winpath "$eight")" </dev/null >/dev/null 2>>"$work/wine.log"
cmp <(tr -d '\r' <"$work/eight.out" | cut -c1-32 | sort) <(md5sum "$eight"/* | cut -c1-32 | sort) \
    >/dev/null || { echo "the Windows worker's digests differ from md5sum's"; exit 1; }
read -r t_many rss_many < <(worker_median)
read -r t_one rss_one < <(worker_median --one-file-at-a-time)
r_many=$(ratio "$t_one" "$t_many")
echo "many files at once ${t_many}s (peak $rss_many KiB), one at a time ${t_one}s (peak $rss_one KiB): ratio $r_many; digests equal md5sum's"

verdict() { [ "$(echo "$1 >= 0.25" | bc -l)" = 1 ] && echo met || echo missed; }
r_with=$(ratio "$t_linux" "$t_wine")
r_without=$(ratio "$t_linux" "$t_after")
echo
echo "== summary (Wine's rate over Linux's, both measured in this run)"
printf '%-46s %s\n' "Linux, files/s" "$(rate "$t_linux")" \
    "Wine, files/s (with / without start-up)" "$(rate "$t_wine") / $(rate "$t_after")" \
    "Wine, start-up until the window exists" "$(printf '%.2fs' "$t_start")" \
    "ratio Wine/Linux, with start-up" "$r_with (target 0.25: $(verdict "$r_with"))" \
    "ratio Wine/Linux, without start-up" "$r_without (target 0.25: $(verdict "$r_without"))" \
    "Wine's floor: list and read only, files/s" "$(rate "$t_floor")" \
    "ratio floor/Linux: the most any program gets" "$(ratio "$t_linux" "$t_floor")" \
    "ratio Wine/floor, without start-up" "$(ratio "$t_floor" "$t_after")" \
    "Copy of $((10 * n_files)) lines, until its box is up" "${t_copy} ms (target under 1000 ms)" \
    "worker, 8 files of 512 MiB, against one at a time" "$r_many (target 2: $(echo "$r_many >= 2" | bc -l | sed 's/1/met/;s/0/missed/'), goal 4); peak $rss_many KiB"
