#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test: the optimised
# build, everything again under AddressSanitizer with
# UndefinedBehaviorSanitizer, the queue and worker tests under
# ThreadSanitizer, and the window's tests once more in a real X server (Xvfb),
# which also saves a screenshot. Then the Windows build: its executable's
# resources, and the program end to end under Wine in Xvfb, which saves a
# screenshot too. Then the packages of both, built and checked; the Debian one
# is installed and removed again. Ends with one summary line over all runs.
set -uo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build-essential cmake ninja-build pkg-config liburing-dev libfuse3-dev fuse3 \
    libgtest-dev libgmock-dev libbenchmark-dev libssl-dev \
    qt6-base-dev qt6-translations-l10n libgl-dev \
    xvfb xauth fonts-wqy-microhei \
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine \
    libxcursor1 libxi6 libxrandr2 libxfixes3 libxcomposite1 libxinerama1 \
    libxrender1 libxxf86vm1 fonts-wine \
    python3-pefile python3-xlib xclip locales || exit 1
scripts/windows-locale.sh || exit 1

passed=0
failed=0
skipped=0
status=0

# junit_counts FILE: "passed failed skipped" from a ctest JUnit report. ctest
# marks a test that could not start, or whose fixture failed, as not run; only
# a skip that the test declared (its skip code or pattern) is a skip, and the
# rest count as failures, as ctest's own summary counts them.
junit_counts() {
    [ -s "$1" ] || return 1
    python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    reason = case.find("skipped")
    declared = reason is not None and reason.get("message", "").startswith(
        ("SKIP_RETURN_CODE", "SKIP_REGULAR_EXPRESSION"))
    if status == "run":
        passed += 1
    elif status == "disabled" or (status == "notrun" and declared):
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
EOF
}

# run_ctest LOG JUNIT COMMAND...: runs ctest, its output also in LOG, and adds
# the tests of its JUnit report to the totals.
run_ctest() {
    local log=$1 junit=$2
    shift 2
    rm -f "$junit"
    "$@" --output-junit "$junit" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    local counts run_passed run_failed run_skipped
    if ! counts=$(junit_counts "$junit"); then
        echo "== ctest left no report of its tests ($junit)"
        failed=$((failed + 1))
        status=1
        return
    fi
    read -r run_passed run_failed run_skipped <<<"$counts"
    if [ $((run_passed + run_failed + run_skipped)) -eq 0 ]; then
        echo "== ctest ran no tests ($junit)"
        run_failed=1
    fi
    passed=$((passed + run_passed))
    failed=$((failed + run_failed))
    skipped=$((skipped + run_skipped))
}

for preset in linux linux-asan linux-tsan; do
    echo "== $preset"
    if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; }; then
        echo "== $preset: the build failed"
        status=1
        continue
    fi
    run_ctest "build/$preset/ctest.log" "$PWD/build/$preset/ctest-junit.xml" \
        ctest --preset "$preset"
done

echo "== linux-xvfb (the window's tests in a virtual X server)"
if [ -d build/linux ]; then
    run_ctest build/linux/ctest-xvfb.log "$PWD/build/linux/ctest-xvfb-junit.xml" \
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset linux-xvfb
    [ -f build/linux/screenshots/main_window.png ] &&
        echo "Screenshot of the window: $(pwd)/build/linux/screenshots/main_window.png"
fi

echo "== windows (cross-built; its tests under Wine in a virtual X server)"
if cmake --preset windows >/dev/null && cmake --build --preset windows; then
    run_ctest build/windows/ctest.log "$PWD/build/windows/ctest-junit.xml" \
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows
    [ -f build/windows/screenshots/main_window_wine.png ] &&
        echo "Screenshot under Wine: $(pwd)/build/windows/screenshots/main_window_wine.png"
else
    echo "== windows: the build failed"
    status=1
fi

# The packages, made by the package command from the linux and windows builds
# above, checked, installed and removed again. check-packages.sh counts its
# checks as ctest does its tests.
echo "== packages (the Debian package and the Windows zip)"
if scripts/install-deps.sh lintian appstream desktop-file-utils xdotool unzip libglib2.0-bin &&
    KELOMD5_DEB_PRESET=linux scripts/package.sh; then
    xvfb-run -a -s "-screen 0 1280x1024x24" scripts/check-packages.sh 2>&1 |
        tee build/packages/check.log
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    counts=$(grep -E '^packages: [0-9]+ passed, [0-9]+ failed$' build/packages/check.log)
    if [ -n "$counts" ]; then
        passed=$((passed + $(sed -E 's/^packages: ([0-9]+) passed.*/\1/' <<<"$counts")))
        failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$counts")))
    else
        echo "== packages: the checks gave no summary"
        failed=$((failed + 1))
    fi
else
    echo "== packages: making them failed"
    failed=$((failed + 1))
fi

echo
echo "All runs (optimised, address+undefined, thread, X server, Windows under Wine, packages):"
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ] || status=1
exit "$status"
