#!/usr/bin/env bash
# Measures the program against its peers on this machine, all in one run, and
# prints each figure as a ratio (above 1.00: we are faster):
#   - the MD5 engine against OpenSSL's MD5, in the same binary, 64 KiB pieces;
#   - one 2 GiB file from the page cache against md5sum and openssl md5;
#   - 100,000 files of 1 KiB in 100 folders against find | xargs md5sum;
#   - peak memory as the file size and the tree depth grow.
# Usage: bench/run.sh [WORKDIR]   (default /tmp/kelomd5-bench; needs 2.3 GB free)
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/kelomd5-bench}
runs=${RUNS:-3}

scripts/install-deps.sh build-essential cmake ninja-build pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl python3 bc
cmake --preset linux >/dev/null
cmake --build --preset linux --target md5_bench hash_path_bench >/dev/null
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
ratio() { printf '%.3f' "$(echo "$1 / $2" | bc -l)"; }
ours() { "$bin/hash_path_bench" "$@"; }
xargs_md5sum() { find "$1" -type f -print0 | xargs -0 md5sum; }
peak_kib() { "$bin/hash_path_bench" "$@" | sed -E 's/.*peak_rss_kib ([0-9]+).*/\1/'; }

echo "== MD5 engine, 64 KiB pieces in memory (median of 5)"
"$bin/md5_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$work/md5_bench.json" 2>/dev/null
python3 - "$work/md5_bench.json" <<'PY'
import json, sys
rows = {b["run_name"]: b["bytes_per_second"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
ours = next(v for k, v in rows.items() if "Ours" in k)
ref = next(v for k, v in rows.items() if "OpenSsl" in k)
print(f"ours {ours / 2**20:.0f} MiB/s, OpenSSL {ref / 2**20:.0f} MiB/s, ratio {ours / ref:.3f}")
PY

echo "== one 2 GiB file from the page cache (best of $runs)"
big="$work/big.bin"
[ -s "$big" ] || head -c $((2 << 30)) /dev/urandom >"$big"
cat "$big" >/dev/null
t_ours=$(best ours "$big")
t_md5sum=$(best md5sum "$big")
t_openssl=$(best openssl md5 "$big")
ours --output "$work/big.out" "$big" >/dev/null
[ "$(head -c 32 "$work/big.out")" = "$(md5sum "$big" | head -c 32)" ] || { echo "digest differs from md5sum"; exit 1; }
echo "ours ${t_ours}s, md5sum ${t_md5sum}s, openssl md5 ${t_openssl}s"
echo "ratio against md5sum $(ratio "$t_md5sum" "$t_ours"), against openssl md5 $(ratio "$t_openssl" "$t_ours")"

echo "== 100,000 files of 1 KiB in 100 folders (best of $runs)"
tree="$work/tree"
if [ ! -f "$tree/.complete" ]; then
    rm -rf "$tree"
    python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, f"folder{d:03}")
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, f"file{f:04}.bin"), "wb") as out:
            out.write(os.urandom(1024))
PY
    touch "$tree/.complete"
fi
xargs_md5sum "$tree" >/dev/null
t_ours=$(best ours "$tree")
t_xargs=$(best xargs_md5sum "$tree")
ours --output "$work/tree.out" "$tree" >/dev/null
cmp <(tr -d '\r' <"$work/tree.out" | cut -c1-32 | sort) <(xargs_md5sum "$tree" | cut -c1-32 | sort) >/dev/null ||
    { echo "digests differ from md5sum"; exit 1; }
echo "ours ${t_ours}s ($(echo "100001 / $t_ours" | bc) files/s), find | xargs md5sum ${t_xargs}s"
echo "ratio against find | xargs md5sum $(ratio "$t_xargs" "$t_ours")"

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
