#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test: the optimised
# build, the unit tests again under AddressSanitizer with
# UndefinedBehaviorSanitizer, and the queue and worker tests under
# ThreadSanitizer. Ends with one summary line over all runs.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build-essential cmake ninja-build pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev || exit 1

passed=0
failed=0
status=0
for preset in linux linux-asan linux-tsan; do
    echo "== $preset"
    if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; }; then
        echo "== $preset: the build failed"
        status=1
        continue
    fi
    log="build/$preset/ctest.log"
    ctest --preset "$preset" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    # ctest closes with "N% tests passed, F tests failed out of T".
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        echo "== $preset: ctest gave no summary"
        status=1
        continue
    fi
    run_failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    run_total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + run_total - run_failed))
    failed=$((failed + run_failed))
done

echo
echo "All runs (optimised, address+undefined, thread):"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit "$status"
