#!/usr/bin/env bash
# Installs what the program needs, builds it and opens its window on the paths
# given. With no display, runs it on a virtual one and saves a screenshot.
#   KELOMD5_RUN_WAIT    seconds to let it hash before the screenshot (5)
#   KELOMD5_SCREENSHOT  where to save it (build/app/screenshot.png)
set -uo pipefail

fail() {
    echo "run.sh: $*" >&2
    exit 1
}

# Relative paths given to us name files from the caller's directory.
caller_dir=$PWD
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd) || fail "cannot find the repository"
cd "$repo" || fail "cannot enter $repo"

wait_seconds=${KELOMD5_RUN_WAIT:-5}
[[ $wait_seconds =~ ^[0-9]+$ ]] || fail "KELOMD5_RUN_WAIT must be whole seconds, not '$wait_seconds'"
screenshot=${KELOMD5_SCREENSHOT:-$repo/build/app/screenshot.png}
[[ $screenshot == /* ]] || screenshot=$caller_dir/$screenshot

packages=(build-essential cmake ninja-build pkg-config liburing-dev
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei)
# The resource compiler and the preprocessor it runs: the windows are built
# from the compiled resource script.
packages+=(binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix)
# Qt's Wayland back end is a package of its own.
[ -n "${WAYLAND_DISPLAY:-}" ] && packages+=(qt6-wayland)
scripts/install-deps.sh "${packages[@]}" || fail "installing the packages failed"

mkdir -p build/app || fail "cannot create build/app"
log=build/app/run-build.log
if ! { cmake --preset app && cmake --build --preset app; } >"$log" 2>&1; then
    cat "$log" >&2
    fail "the build failed (log: $repo/$log)"
fi
program=$repo/build/app/app/kelomd5
[ -x "$program" ] || fail "the build made no $program"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    cd "$caller_dir" || fail "cannot return to $caller_dir"
    exec "$program" "$@"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the" \
    "program on a virtual X display and saving a screenshot of it."
scripts/install-deps.sh xvfb xauth maim || fail "installing the virtual display failed"
mkdir -p "$(dirname "$screenshot")" || fail "cannot create the folder of $screenshot"

work=$(mktemp -d /tmp/kelomd5-run.XXXXXX) || fail "cannot create a temporary folder"
xvfb_pid=
program_pid=

# Ends a process we started: politely first, then for good.
stop() {
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
cleanup() {
    [ -n "$program_pid" ] && stop "$program_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A cookie keeps other local users off the display. The server accepts every
# cookie in its file, so the entry's display number need not be known yet.
export XAUTHORITY=$work/xauthority
cookie=$(mcookie) || fail "mcookie failed"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null || fail "xauth failed"

# -displayfd picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x800x24 \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 1 100); do
    display=$(head -n 1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    cat "$work/xvfb.log" >&2
    fail "the virtual display did not start"
fi
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie" 2>/dev/null || fail "xauth failed"
export DISPLAY=:$display
echo "Virtual display $DISPLAY; letting the program hash for $wait_seconds s."

# Qt wants a private runtime folder and complains when there is none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR" || fail "cannot create $XDG_RUNTIME_DIR"
fi

(cd "$caller_dir" && exec "$program" "$@") &
program_pid=$!
for _ in $(seq 1 $((wait_seconds * 10))); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid"
        status=$?
        program_pid=
        fail "the program ended early, with status $status"
    fi
    sleep 0.1
done

maim --hidecursor --format=png "$screenshot" || fail "the screenshot failed"
echo "Screenshot: $screenshot"
