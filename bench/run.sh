#!/usr/bin/env bash
# Measures the program against its peers on this machine, all in one run, and
# prints each figure as a ratio (above 1.00: we are faster):
#   - the MD5 engine against OpenSSL's MD5, in the same binary, 64 KiB pieces;
#   - the MD5 lane engine, each kernel, on as many messages as it has lanes,
#     against OpenSSL hashing the same messages one after another;
#   - one 2 GiB file from the page cache against md5sum and openssl md5;
#   - 100,000 files of 1 KiB in 100 folders against find | xargs md5sum;
#   - many big files at once, 8 of 512 MiB and 16 of 256 MiB, against md5sum;
#     the worker's ways of reading against each other (a reader thread or none,
#     batched reads or one call at a time, one file at a time);
#   - peak memory as the file size and the tree depth grow;
#   - from a cold cache (dropped before each run, where the machine lets us),
#     the 100,000-file tree and 16 files of 256 MiB against md5sum, md5deep
#     (its default and 8 threads) and rhash, cached and cold, beside what the
#     device itself allows (fio: 4 KiB random reads, one and 32 in flight,
#     and sequential reads);
#   - through a model of a hard disk (tests/tools/seek_disk, FUSE), 4 files of
#     128 MiB and 10,000 of 64 KiB, against md5sum through the same model,
#     with the seeks each made;
#   - the same files and trees through the real main window (Qt, offscreen), so
#     that the window's updates are seen not to decide the speed, how long the
#     window stalls meanwhile, and its peak memory with 1,000,000 result lines,
#     from a drop and from a check of a checksum file of 1,000,000 lines;
#   - the results pane alone with 1,000,000 lines against Qt's plain text
#     widget tuned as far as it goes: insertion rate, memory, resize, scroll, copy.
# The worker's figures are medians of RUNS: the machine is shared. Through the
# disk model, medians of MODEL_RUNS (default 1): the model's sleeps, not the
# machine, make most of that time; SEEK_BIG=1 adds 8 files of 512 MiB there.
# Usage: bench/run.sh [WORKDIR]   (default /tmp/kelomd5-bench; needs 11.3 GB free)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/kelomd5-bench}
runs=${RUNS:-3}
model_runs=${MODEL_RUNS:-1}

scripts/install-deps.sh build-essential cmake ninja-build pkg-config liburing-dev libfuse3-dev fuse3 \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl python3 bc \
    qt6-base-dev libgl-dev fonts-wqy-microhei fio hashdeep rhash
cmake --preset linux >/dev/null
cmake --build --preset linux --target md5_bench hash_path_bench checks_bench gui_bench pane_bench seek_disk >/dev/null
bin=build/linux/bench
mkdir -p "$work"

# best RUNS wall-clock seconds of a command, output discarded
best() {
    local best_s="" s e t
    for _ in $(seq "$runs"); do
        s=$(date +%s.%N)
        "$@" >/dev/null
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$best_s" ] || [ "$(echo "$t < $best_s" | bc -l)" = 1 ]; then best_s=$t; fi
    done
    echo "$best_s"
}
# median of RUNS wall-clock seconds of a command, output discarded; each run
# after the command in $before, if any
median() {
    local s e
    for _ in $(seq "$runs"); do
        ${before:-true}
        s=$(date +%s.%N)
        "$@" >/dev/null
        e=$(date +%s.%N)
        echo "$e - $s" | bc -l
    done | sort -g | awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
ours() { "$bin/hash_path_bench" "$@"; }
xargs_md5sum() { find "$1" -type f -print0 | xargs -0 md5sum; }
# after WORD LINE: the value after WORD in a "name value" line
after() { sed -E "s/(^|.* )$1 ([0-9.]+).*/\2/" <<<"$2"; }
peak_kib() { "$bin/hash_path_bench" "$@" | sed -E 's/.*peak_rss_kib ([0-9]+).*/\1/'; }

echo "== MD5 engine, 64 KiB pieces in memory (median of 5)"
"$bin/md5_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/md5_bench.json" 2>/dev/null
engine=$(python3 - "$work/md5_bench.json" <<'PY'
import json, sys
rows = {b["run_name"]: b["bytes_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
ours = next(v for k, v in rows.items() if "Ours" in k)
ref = next(v for k, v in rows.items() if "OpenSsl" in k)
print(f"ours {ours / 2**20:.0f} MiB/s, OpenSSL {ref / 2**20:.0f} MiB/s, ratio {ours / ref:.3f}")
PY
)
echo "$engine"
r_engine=${engine##* }
lanes=$(python3 - "$work/md5_bench.json" <<'PY'
import json, sys
rows = {b["run_name"]: b.get("bytes_per_second") for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
sizes = ["1K", "64K", "4M"]
best = None
for kernel in ["avx512x2", "avx512", "avx2x2", "avx2", "portable"]:
    if rows.get(f"BM_Md5Lanes/{kernel}_1K") is None:
        print(f"lanes {kernel}: this CPU lacks it")
        continue
    ratios = " / ".join(f"{rows[f'BM_Md5Lanes/{kernel}_{s}'] / rows[f'BM_Md5LanesPeer/{s}']:.2f}" for s in sizes)
    print(f"lanes {kernel}, messages of 1 KiB / 64 KiB / 4 MiB, against OpenSSL: {ratios}")
    best = best or f"{kernel} {ratios}"
print(best)
PY
)
echo "$lanes" | sed '$d'
r_lanes=$(echo "$lanes" | tail -n 1)

echo "== one 2 GiB file from the page cache (median of $runs)"
big="$work/big.bin"
[ -s "$big" ] || head -c $((2 << 30)) /dev/urandom >"$big"
cat "$big" >/dev/null
t_ours=$(median ours "$big")
t_md5sum=$(median md5sum "$big")
t_openssl=$(median openssl md5 "$big")
t_one_big=$(median ours --one-file-at-a-time "$big")
ours --output "$work/big.out" "$big" >/dev/null
[ "$(head -c 32 "$work/big.out")" = "$(md5sum "$big" | head -c 32)" ] || { echo "digest differs from md5sum"; exit 1; }
echo "ours ${t_ours}s, md5sum ${t_md5sum}s, openssl md5 ${t_openssl}s"
r_big_md5sum=$(ratio "$t_md5sum" "$t_ours")
r_big_openssl=$(ratio "$t_openssl" "$t_ours")
echo "ratio against md5sum $r_big_md5sum, against openssl md5 $r_big_openssl; one file at a time ${t_one_big}s, ratio against md5sum $(ratio "$t_md5sum" "$t_one_big")"
t_ours_big=$t_ours

echo "== 100,000 files of 1 KiB in 100 folders (median of $runs)"
tree="$work/tree"
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 bench/make_tree.py "$tree" 100 1000
    touch "$tree/.complete"
fi
xargs_md5sum "$tree" >/dev/null
t_ours=$(median ours "$tree")
t_xargs=$(median xargs_md5sum "$tree")
ours --output "$work/tree.out" "$tree" >/dev/null
cmp <(tr -d '\r' <"$work/tree.out" | cut -c1-32 | sort) <(xargs_md5sum "$tree" | cut -c1-32 | sort) >/dev/null ||
    { echo "digests differ from md5sum"; exit 1; }
echo "ours ${t_ours}s ($(echo "100001 / $t_ours" | bc) files/s), find | xargs md5sum ${t_xargs}s"
r_tree=$(ratio "$t_xargs" "$t_ours")
echo "ratio against find | xargs md5sum $r_tree"
t_tree_worker=$t_ours
rss_tree_worker=$(peak_kib "$tree")
# ways LABEL PATH PEER_SECONDS: the worker's other ways of reading, against the peer
ways() {
    local mode t
    for mode in --one-thread --one-call-at-a-time --one-file-at-a-time; do
        t=$(median ours "$mode" "$2")
        printf '%s, %s: %ss, ratio %s\n' "$1" "${mode#--}" "$t" "$(ratio "$3" "$t")"
    done
}
ways "100,000 files" "$tree" "$t_xargs"

echo "== checking the same 100,000 files against a checksum file, against dropping their folder (median of $runs)"
[ "$work/tree.md5" -nt "$tree/.complete" ] || (cd "$work" && find tree -type f -print0 | xargs -0 md5sum) >"$work/tree.md5"
t_check=$(median ours --check "$work/tree.md5")
check_run=$(ours --check --output "$work/check.out" "$work/tree.md5")
# One box, the closing one, and a line for every file.
[ "$(after message_boxes "$check_run")" = 1 ] && [ "$(after files "$check_run")" = "$(wc -l <"$work/tree.md5")" ] ||
    { echo "the check did not hash every listed file with one box: $check_run"; exit 1; }
r_check=$(ratio "$t_tree_worker" "$t_check")
echo "check ${t_check}s, drop ${t_tree_worker}s, ratio $r_check"

echo "== checking and saving: a checksum file of 1,000,000 lines, 1,000,000 results kept and saved"
checks=$("$bin/checks_bench")
echo "$checks"
store_mb=$(($(after bytes "$(grep ^store <<<"$checks")") >> 20))
parse_s=$(after cpu_seconds "$(grep ^parse <<<"$checks")")

echo "== many files at once from the page cache, against md5sum (median of $runs)"
# set_of DIR N MIB: N files of MIB MiB of random bytes, made once; the mark of a
# finished set lies outside it, or it would be hashed too.
set_of() {
    if [ ! -f "$1.complete" ]; then
        rm -rf "$1"
        mkdir -p "$1"
        for i in $(seq "$2"); do head -c $(($3 << 20)) /dev/urandom >"$1/f$i.bin"; done
        touch "$1.complete"
    fi
    cat "$1"/* >/dev/null
}
# many LABEL DIR: sets t_many, t_many_md5sum, r_many, rss_many
many() {
    t_many=$(median ours "$2")
    t_many_md5sum=$(median md5sum "$2"/*)
    ours --output "$work/many.out" "$2" >/dev/null
    cmp <(tr -d '\r' <"$work/many.out" | cut -c1-32 | sort) <(md5sum "$2"/* | cut -c1-32 | sort) >/dev/null ||
        { echo "$1: digests differ from md5sum"; exit 1; }
    rss_many=$(peak_kib "$2")
    r_many=$(ratio "$t_many_md5sum" "$t_many")
    echo "$1: ours ${t_many}s, md5sum ${t_many_md5sum}s, ratio $r_many; peak memory $rss_many KiB"
    ways "$1" "$2" "$t_many_md5sum"
}
eight="$work/eight"
sixteen="$work/sixteen"
set_of "$eight" 8 512
many "8 files of 512 MiB" "$eight"
t_eight=$t_many r_eight=$r_many rss_eight=$rss_many
set_of "$sixteen" 16 256
many "16 files of 256 MiB" "$sixteen"
t_sixteen=$t_many r_sixteen=$r_many rss_sixteen=$rss_many t_sixteen_md5sum=$t_many_md5sum

echo "== peak memory (KiB of resident memory, whole process)"
head -c $((1 << 20)) /dev/urandom >"$work/small.bin"
echo "1 MiB file: $(peak_kib "$work/small.bin"), 2 GiB file: $(peak_kib "$big")"
for depth in 10 1000 10000; do
    chain="$work/chain$depth"
    if [ ! -d "$chain" ]; then
        python3 - "$chain" "$depth" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY) if os.path.isdir(sys.argv[1]) else (os.mkdir(sys.argv[1]), os.open(sys.argv[1], os.O_RDONLY))[1]
for _ in range(int(sys.argv[2])):
    os.mkdir("d", dir_fd=fd)
    fd = os.open("d", os.O_RDONLY, dir_fd=fd)
os.close(os.open("f.txt", os.O_WRONLY | os.O_CREAT, dir_fd=fd))
PY
    fi
    echo "tree $depth folders deep: $(peak_kib "$chain")"
done

echo "== the window: the same file and tree through the real main window, Qt offscreen"
# gui_bench runs the main window in this process and measures until the pane
# holds every result line; "watching": the user does nothing; "acting": every
# 100 ms a resize or a scroll of the pane, and one Copy half-way. Speeds are
# the best of RUNS by wall clock, the whole process included, as for the peers;
# stalls and response times the worst of RUNS.
gui_out="$work/gui_bench.txt"
gui_err="$work/gui_bench.log"
: >"$gui_out"
: >"$gui_err"
n_tree=$(find "$tree" -type f | wc -l)
# field NAME LINE: the value after NAME in gui_bench's "name value" output
field() { awk -v k="$1" '{ for (i = 1; i < NF; i += 2) if ($i == k) { print $(i + 1); exit } }' <<<"$2"; }
maxf() { echo "if ($1 > $2) $1 else $2" | bc -l; }
# gui_once EXPECTED_LINES ARG...: one run; sets g_wall and g_line
gui_once() {
    local expected=$1 s e
    shift
    s=$(date +%s.%N)
    QT_QPA_PLATFORM=offscreen "$bin/gui_bench" --timeout 600 --lines "$expected" "$@" \
        >"$work/gui_run.txt" 2>>"$gui_err" || { echo "gui_bench failed, see $gui_err"; exit 1; }
    e=$(date +%s.%N)
    g_wall=$(echo "$e - $s" | bc -l)
    g_line=$(tr '\n' ' ' <"$work/gui_run.txt")
    echo "wall_seconds $g_wall $g_line" >>"$gui_out"
    [ "$(field files "$g_line")" = "$expected" ] ||
        { echo "the window showed $(field files "$g_line") result lines, not $expected"; exit 1; }
}
# gui_best LABEL EXPECTED_LINES ARG...: RUNS runs; sets b_wall, b_line (the
# fastest run's) and w_stall, w_stall_hashing, w_resize, w_scroll, w_copy (worst)
gui_best() {
    local label=$1 expected=$2 i
    shift 2
    b_wall="" w_stall=-1 w_stall_hashing=-1 w_resize=-1 w_scroll=-1 w_copy=-1
    for i in $(seq "$runs"); do
        gui_once "$expected" "$@"
        printf '%s, run %d: %.2fs (the last line after %ss in the window); stall %s ms (%s ms outside the copy);' \
            "$label" "$i" "$g_wall" "$(field seconds "$g_line")" \
            "$(field max_stall_ms "$g_line")" "$(field max_stall_outside_copy_ms "$g_line")"
        printf ' %s frames, %s insertions of %s lines on average, %s repaints\n' \
            "$(field frames "$g_line")" "$(field pane_inserts "$g_line")" \
            "$(field lines_per_insert "$g_line")" "$(field paint_count "$g_line")"
        if [ -z "$b_wall" ] || [ "$(echo "$g_wall < $b_wall" | bc -l)" = 1 ]; then
            b_wall=$g_wall
            b_line=$g_line
        fi
        w_stall=$(maxf "$w_stall" "$(field max_stall_ms "$g_line")")
        w_stall_hashing=$(maxf "$w_stall_hashing" "$(field max_stall_outside_copy_ms "$g_line")")
        w_resize=$(maxf "$w_resize" "$(field max_resize_ms "$g_line")")
        w_scroll=$(maxf "$w_scroll" "$(field max_scroll_ms "$g_line")")
        w_copy=$(maxf "$w_copy" "$(field copy_box_ms "$g_line")")
    done
}
verdict() { [ "$(echo "$1" | bc -l)" = 1 ] && echo met || echo missed; }
# "n/a" for a figure the run had nothing to measure with (-1)
ms() { [ "$(echo "$1 < 0" | bc -l)" = 1 ] && echo "n/a" || echo "$1 ms"; }
acting() {
    echo "worst: stall $(ms "$w_stall_hashing") outside the copy, resize $(ms "$w_resize"), scroll $(ms "$w_scroll"), Copy's box up after $(ms "$w_copy") (stall $(ms "$w_stall") with it)"
}

gui_best "100,000 files, watching" "$n_tree" --idle "$tree"
t_gui_tree=$b_wall
rss_tree=$(field peak_rss_kib "$b_line")
stall_tree=$w_stall
r_gui_tree=$(ratio "$t_xargs" "$t_gui_tree")
r_gui_worker=$(ratio "$t_tree_worker" "$t_gui_tree")
echo "best ${t_gui_tree}s ($(echo "$n_tree / $t_gui_tree" | bc) files/s), find | xargs md5sum ${t_xargs}s, the worker alone ${t_tree_worker}s"
echo "ratio against find | xargs md5sum $r_gui_tree (target 1.00: $(verdict "$r_gui_tree >= 1")), against the worker alone $r_gui_worker"

gui_best "100,000 files, acting" "$n_tree" --verify "$work/gui_tree.out" "$tree"
[ "$(wc -l <"$work/gui_tree.out")" = "$n_tree" ] &&
    cmp <(cut -c1-32 "$work/gui_tree.out" | sort) <(xargs_md5sum "$tree" | cut -c1-32 | sort) >/dev/null ||
    { echo "the window's digests differ from md5sum's"; exit 1; }
act_tree=$(acting)
act_stall_tree=$w_stall_hashing
echo "$act_tree; digests equal md5sum's"

gui_best "2 GiB file, watching" 1 --idle "$big"
t_gui_big=$b_wall
stall_big=$w_stall
r_gui_big=$(ratio "$t_md5sum" "$t_gui_big")
echo "best ${t_gui_big}s, md5sum ${t_md5sum}s, the worker alone ${t_ours_big}s"
echo "ratio against md5sum $r_gui_big (target 1.10: $(verdict "$r_gui_big >= 1.10")), against the worker alone $(ratio "$t_ours_big" "$t_gui_big")"

gui_best "2 GiB file, acting" 1 --verify "$work/gui_big.out" "$big"
[ "$(head -c 32 "$work/gui_big.out")" = "$(md5sum "$big" | head -c 32)" ] ||
    { echo "the window's digest differs from md5sum's"; exit 1; }
act_big=$(acting)
act_stall_big=$w_stall_hashing
echo "$act_big; digest equals md5sum's"

# gui_median LABEL EXPECTED_LINES PATH: the window watching, median of RUNS;
# sets m_wall and m_rss (the peak of the median run)
gui_median() {
    local label=$1 expected=$2 i
    : >"$work/gui_median.txt"
    for i in $(seq "$runs"); do
        gui_once "$expected" --idle "$3"
        echo "$g_wall $(field peak_rss_kib "$g_line")" >>"$work/gui_median.txt"
        printf '%s, run %d: %.2fs\n' "$label" "$i" "$g_wall"
    done
    read -r m_wall m_rss < <(sort -g "$work/gui_median.txt" | sed -n "$(((runs + 1) / 2))p")
}
gui_median "8 files of 512 MiB, watching" 8 "$eight"
r_gui_eight=$(ratio "$t_eight" "$m_wall")
echo "median ${m_wall}s, the worker alone ${t_eight}s: ratio $r_gui_eight; peak memory $m_rss KiB"
gui_median "16 files of 256 MiB, watching" 16 "$sixteen"
r_gui_sixteen=$(ratio "$t_sixteen" "$m_wall")
echo "median ${m_wall}s, the worker alone ${t_sixteen}s: ratio $r_gui_sixteen; peak memory $m_rss KiB"

# The 100,000-file tree ten times over: ten arguments, the same folder.
million=()
for _ in $(seq 10); do million+=("$tree"); done
gui_once $((10 * n_tree)) --idle "${million[@]}"
rss_million=$(field peak_rss_kib "$g_line")
stall_million=$(field max_stall_ms "$g_line")
echo "1,000,000 result lines (one run): $(printf '%.2f' "$g_wall")s, $(field files_per_second "$g_line") files/s in the window, stall $stall_million ms"
echo "peak memory: 100,000 lines ${rss_tree} KiB, 1,000,000 lines ${rss_million} KiB"

# A check of 1,000,000 lines, the same tree's list ten times over, through the
# real window as the system menu's item queues it: the worker reads the list,
# so the window should stall no more than for a drop.
million_md5="$work/million.md5"
[ "$million_md5" -nt "$work/tree.md5" ] || for _ in $(seq 10); do cat "$work/tree.md5"; done >"$million_md5"
gui_once $((10 * n_tree)) --idle --check "$million_md5"
[ "$(field check_boxes "$g_line")" = 1 ] && [ "$(field check_all_matched "$g_line")" = 1 ] ||
    { echo "the check of 1,000,000 lines did not end in one box that all matched: $g_line"; exit 1; }
rss_check=$(field peak_rss_kib "$g_line")
stall_check=$(field max_stall_ms "$g_line")
echo "check of 1,000,000 lines (one run): $(printf '%.2f' "$g_wall")s, $(field files_per_second "$g_line") files/s in the window, stall $stall_check ms, peak memory $rss_check KiB"

echo "== the results pane alone, 1,000,000 lines in insertions of 5,000, Qt offscreen"
# pane_once PANE: one run of pane_bench; its output line
pane_once() {
    QT_QPA_PLATFORM=offscreen "$bin/pane_bench" --pane "$1" --lines 1000000 --batch 5000 2>>"$gui_err" ||
        { echo "pane_bench --pane $1 failed, see $gui_err"; exit 1; }
}
p_view=$(pane_once view)
p_plain=$(pane_once plain)
pane_row() {
    printf '%-16s %10s lines/s %6s ns CPU/line, insertion %6s ms; peak %7s KiB (%s at start); resize %s / %s ms, scroll %s / %s ms (median / worst); select all and copy %s ms\n' \
        "$1" "$(field lines_per_second "$2")" "$(field cpu_ns_per_line "$2")" "$(field max_insert_ms "$2")" \
        "$(field peak_rss_kib "$2")" "$(field base_rss_kib "$2")" "$(field resize_ms "$2")" \
        "$(field resize_max_ms "$2")" "$(field scroll_ms "$2")" "$(field scroll_max_ms "$2")" \
        "$(field copy_ms "$2")"
}
pane_row "ours" "$p_view"
pane_row "QPlainTextEdit" "$p_plain"
[ "$(field copied_intact "$p_view")" = 1 ] && [ "$(field copied_intact "$p_plain")" = 1 ] ||
    { echo "a pane lost or changed lines"; exit 1; }
pv_rate=$(field lines_per_second "$p_view")
pv_peak=$(field peak_rss_kib "$p_view")
pv_resize=$(field resize_max_ms "$p_view")
pv_scroll=$(field scroll_max_ms "$p_view")
r_pane_rate=$(ratio "$pv_rate" "$(field lines_per_second "$p_plain")")
r_pane_mem=$(ratio "$(field peak_rss_kib "$p_plain")" "$pv_peak")
r_pane_resize=$(ratio "$(field resize_max_ms "$p_plain")" "$pv_resize")
r_pane_copy=$(ratio "$(field copy_ms "$p_plain")" "$(field copy_ms "$p_view")")
echo "ours against QPlainTextEdit: insertion rate $r_pane_rate, memory $r_pane_mem, worst resize $r_pane_resize, copy $r_pane_copy (above 1.00 ours is better)"
pane_mem="$((pv_peak / 1024)) MB (target 150: $(verdict "$pv_peak <= 150 * 1024"), goal 100: $(verdict "$pv_peak <= 100 * 1024"))"
pane_view="$pv_resize / $pv_scroll ms (target 100: $(verdict "$pv_resize < 100 && $pv_scroll < 100"), goal 16: $(verdict "$pv_resize < 16 && $pv_scroll < 16"))"
pane_rate="$pv_rate lines/s (target 500,000: $(verdict "$pv_rate >= 500000"))"

echo "== cold cache: from the disk, the caches dropped before each run (median of $runs)"
# Last of the sections on real files, since it leaves the page cache empty.
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
md5deep_j8() { md5deep -r -j8 "$@"; }
# peers LABEL OURS_SECONDS MD5SUM... -- PATH: the peers on PATH, each against
# ours, with $before run before each run; sets peer_line, r_peer_md5sum, r_peer_worst
peers() {
    local label=$1 t_o=$2 t_p r worst="" cmd=()
    shift 2
    while [ "$1" != "--" ]; do cmd+=("$1"); shift; done
    local path=$2
    t_p=$(median "${cmd[@]}")
    r_peer_md5sum=$(ratio "$t_p" "$t_o")
    peer_line=$(printf '%s: ours %.2fs; %s %.2fs (%s)' "$label" "$t_o" "${cmd[0]/xargs_md5sum/find | xargs md5sum}" "$t_p" "$r_peer_md5sum")
    worst=$r_peer_md5sum
    for peer in "md5deep -r" md5deep_j8 "rhash -r --md5"; do
        # shellcheck disable=SC2086
        t_p=$(median $peer "$path")
        r=$(ratio "$t_p" "$t_o")
        peer_line+=$(printf ', %s %.2fs (%s)' "${peer/md5deep_j8/md5deep -r -j8}" "$t_p" "$r")
        [ "$(echo "$r < $worst" | bc -l)" = 1 ] && worst=$r
    done
    r_peer_worst=$worst
    echo "$peer_line"
}
echo "(each peer's time, then ours against it: above 1.00 we are faster)"
xargs_md5sum "$tree" >/dev/null
peers "100,000 files, cached" "$t_tree_worker" xargs_md5sum "$tree" -- "$tree"
r_tree_peers=$r_peer_worst
cat "$sixteen"/* >/dev/null
peers "16 files of 256 MiB, cached" "$t_sixteen" md5sum "$sixteen"/* -- "$sixteen"
r_sixteen_peers=$r_peer_worst
cold_tree="n/a (the caches could not be dropped)" cold_sixteen=$cold_tree
if drop_caches 2>/dev/null; then
    before=drop_caches
    t_cold=$(median ours "$tree")
    peers "100,000 files, cold" "$t_cold" xargs_md5sum "$tree" -- "$tree"
    cold_tree="$r_peer_md5sum (target 1.5: $(verdict "$r_peer_md5sum >= 1.5"), goal 2.5); the slowest against a peer $r_peer_worst (target 1.00: $(verdict "$r_peer_worst >= 1"))"
    drop_caches
    echo "100,000 files, cold, peak memory $(peak_kib "$tree") KiB"
    t_cold=$(median ours "$sixteen")
    peers "16 files of 256 MiB, cold" "$t_cold" md5sum "$sixteen"/* -- "$sixteen"
    cold_sixteen="$r_peer_md5sum (target 5: $(verdict "$r_peer_md5sum >= 5"), goal 8); the slowest against a peer $r_peer_worst"
    drop_caches
    echo "16 files of 256 MiB, cold, peak memory $(peak_kib "$sixteen") KiB"
    for mode in --one-file-at-a-time --one-call-at-a-time; do
        printf '100,000 files, cold, %s: %.2fs\n' "${mode#--}" "$(median ours "$mode" "$tree")"
    done
    unset before
else
    echo "could not drop the page cache (needs root and a writable /proc/sys/vm/drop_caches): no cold figures"
fi

echo "== the device's own floor: fio on $big, direct I/O, 5 s each"
# fio_job NAME ARG...: "IOPS MB/s" of one fio job
fio_job() {
    fio --name="$1" --filename="$big" --readonly --direct=1 --ioengine=libaio --runtime=5 \
        --time_based --output-format=json "${@:2}" 2>/dev/null |
        python3 -c 'import json, sys; r = json.load(sys.stdin)["jobs"][0]["read"]; print("%.0f %.0f" % (r["iops"], r["bw_bytes"] / 1e6))'
}
floor="n/a (fio failed)"
if fio_rand1=$(fio_job rand1 --rw=randread --bs=4k --iodepth=1) &&
    fio_rand32=$(fio_job rand32 --rw=randread --bs=4k --iodepth=32) &&
    fio_seq=$(fio_job seq --rw=read --bs=1m --iodepth=8); then
    floor="4 KiB random: ${fio_rand1% *} reads/s one in flight, ${fio_rand32% *} with 32; sequential ${fio_seq#* } MB/s"
fi
echo "$floor"

echo "== through a model of a hard disk (tests/tools/seek_disk), against md5sum through it (median of $model_runs)"
seek_disk=build/linux/tests/tools/seek_disk/seek_disk
mnt="$work/seek_mnt"
model_4="n/a (no FUSE here)" model_10k=$model_4 model_big=$model_4
# on_model SRC CMD...: CMD, with $mnt the model over SRC; prints "seconds seeks
# requests busy_seconds", the last the time the model's head was busy, which the
# load on a shared machine does not change
on_model() {
    local src=$1 pid s e
    shift
    "$seek_disk" --stats "$work/seek_stats.txt" "$src" "$mnt" -f 2>>"$work/seek_disk.log" &
    pid=$!
    for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.05; done
    s=$(date +%s.%N)
    "$@" >/dev/null
    e=$(date +%s.%N)
    fusermount3 -u "$mnt"
    wait "$pid"
    local stats
    stats=$(cat "$work/seek_stats.txt")
    echo "$(echo "$e - $s" | bc -l) $(field seeks "$stats") $(field requests "$stats") $(field busy_seconds "$stats")"
}
# model_median SRC CMD...: the median run of MODEL_RUNS by time: "seconds seeks requests busy_seconds"
model_median() {
    for _ in $(seq "$model_runs"); do on_model "$@"; done | sort -g | sed -n "$(((model_runs + 1) / 2))p"
}
md5sum_all() { md5sum "$mnt"/*; }
xargs_mnt() { xargs_md5sum "$mnt"; }
# model_pair LABEL SRC PEER: ours against PEER through the model; sets model_line
model_pair() {
    local o p
    cat "$2"/* "$2"/*/* >/dev/null 2>&1 || true
    read -r o o_seeks o_req o_busy < <(model_median "$2" ours "$mnt")
    read -r p p_seeks p_req p_busy < <(model_median "$2" "$3")
    model_r=$(ratio "$p" "$o")
    printf '%s: ours %.2fs (%s seeks, %s requests, head busy %ss), md5sum %.2fs (%s seeks, %s requests, head busy %ss): ratio %s, by the head'"'"'s busy time %s\n' \
        "$1" "$o" "$o_seeks" "$o_req" "$o_busy" "$p" "$p_seeks" "$p_req" "$p_busy" "$model_r" "$(ratio "$p_busy" "$o_busy")"
}
if [ -e /dev/fuse ] && [ -x "$seek_disk" ] && command -v fusermount3 >/dev/null; then
    mkdir -p "$mnt"
    set_of "$work/model4" 4 128
    # The model against itself: one file read in order runs at the rate it models.
    read -r t_self _ _ < <(on_model "$work/model4" dd if="$mnt/f1.bin" of=/dev/null bs=1M status=none)
    stats=$(cat "$work/seek_stats.txt")
    printf 'the model itself: 128 MiB in order at %.0f MB/s, modelled %.0f MB/s (%s requests)\n' \
        "$(echo "134.217728 / $t_self" | bc -l)" "$(echo "$(field bytes "$stats") / 1000000 / $(field busy_seconds "$stats")" | bc -l)" \
        "$(field requests "$stats")"
    model_pair "4 files of 128 MiB" "$work/model4" md5sum_all
    model_4="$model_r (target 1.00: $(verdict "$model_r >= 1"), goal 1.1)"
    if [ ! -f "$work/model10k/.complete" ]; then
        rm -rf "$work/model10k"
        python3 bench/make_tree.py "$work/model10k" 10 1000 65536
        touch "$work/model10k/.complete"
    fi
    model_pair "10,000 files of 64 KiB" "$work/model10k" xargs_mnt
    model_10k="$model_r (target 1.00: $(verdict "$model_r >= 1"), goal 1.5)"
    if [ "${SEEK_BIG:-0}" = 1 ]; then
        model_pair "8 files of 512 MiB" "$eight" md5sum_all
        model_big="$model_r (target 1.00: $(verdict "$model_r >= 1"))"
    else
        model_big="not measured (SEEK_BIG=1 to)"
    fi
else
    echo "no model of a hard disk: it needs /dev/fuse, fusermount3 (fuse3) and libfuse3-dev"
fi
echo
worst_stall=$(maxf "$(maxf "$(maxf "$stall_tree" "$stall_big")" "$act_stall_tree")" "$act_stall_big")
echo
echo "== summary (ratios: above 1.00 we are faster; all measured in this run)"
printf '%-52s %s\n' "MD5 engine, against OpenSSL" "$r_engine" \
    "MD5 lanes, fastest kernel, 1 KiB / 64 KiB / 4 MiB" "$r_lanes" \
    "2 GiB file, against md5sum / openssl md5" "$r_big_md5sum / $r_big_openssl" \
    "100,000 files, against find | xargs md5sum" "$r_tree (target 4: $(verdict "$r_tree >= 4"), goal 8: $(verdict "$r_tree >= 8")); $rss_tree_worker KiB" \
    "8 files of 512 MiB, against md5sum" "$r_eight (target 4: $(verdict "$r_eight >= 4"), goal 6: $(verdict "$r_eight >= 6")); $rss_eight KiB" \
    "16 files of 256 MiB, against md5sum" "$r_sixteen (target 6: $(verdict "$r_sixteen >= 6"), goal 8: $(verdict "$r_sixteen >= 8")); $rss_sixteen KiB" \
    "window, 100,000 files, against find | xargs md5sum" "$r_gui_tree (target 1.00: $(verdict "$r_gui_tree >= 1"))" \
    "window, 100,000 files, against the worker alone" "$r_gui_worker (goal 1.00: $(verdict "$r_gui_worker >= 1"))" \
    "window, 8 / 16 big files, against the worker alone" "$r_gui_eight / $r_gui_sixteen (goal 0.95)" \
    "window, 2 GiB file, against md5sum" "$r_gui_big (target 1.10: $(verdict "$r_gui_big >= 1.10"))" \
    "window, worst stall while hashing (ms)" "$worst_stall (target 100: $(verdict "$worst_stall <= 100"))" \
    "window, 100,000 files, acting" "$act_tree" \
    "window, 2 GiB file, acting" "$act_big" \
    "window, peak memory, 100,000 / 1,000,000 lines (KiB)" "$rss_tree / $rss_million" \
    "window, check of 1,000,000 lines, worst stall (ms)" "$stall_check (target 100: $(verdict "$stall_check <= 100"))" \
    "window, check of 1,000,000 lines, peak memory (MB)" "$((rss_check / 1024)) (target 150: $(verdict "$rss_check <= 150 * 1024"))" \
    "pane alone, 1,000,000 lines, peak memory" "$pane_mem" \
    "pane alone, 1,000,000 lines, worst resize / scroll" "$pane_view" \
    "pane alone, insertion rate" "$pane_rate" \
    "pane alone, ours against QPlainTextEdit: rate, memory" "$r_pane_rate, $r_pane_mem" \
    "100,000 files, cached, slowest against a peer" "$r_tree_peers (faster than every peer: $(verdict "$r_tree_peers > 1"))" \
    "16 files of 256 MiB, cached, slowest against a peer" "$r_sixteen_peers" \
    "cold, 100,000 files, against find | xargs md5sum" "$cold_tree" \
    "cold, 16 files of 256 MiB, against md5sum" "$cold_sixteen" \
    "device floor (fio)" "$floor" \
    "disk model, 4 files of 128 MiB, against md5sum" "$model_4" \
    "disk model, 10,000 files of 64 KiB, against md5sum" "$model_10k" \
    "disk model, 8 files of 512 MiB, against md5sum" "$model_big" \
    "check of 100,000 files, against dropping them" "$r_check (target 0.80: $(verdict "$r_check >= 0.8"))" \
    "1,000,000 results kept for checks and saving (MB)" "$store_mb (target 50: $(verdict "$store_mb < 50"))" \
    "checksum file of 1,000,000 lines, read (CPU s)" "$parse_s (target 1: $(verdict "$parse_s < 1"))"
echo "(every run's figures: $gui_out)"
