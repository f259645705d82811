#!/usr/bin/env bash
# Builds the two packages into build/packages: the Debian package of the
# desktop program and the zip of the Windows executable, both named with the
# version in res/version.h.
#   KELOMD5_DEB_PRESET  the Linux build to package (app, the desktop program
#                       alone); the test command passes linux, the optimised
#                       build it has already built and tested
set -uo pipefail

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

cd "$(dirname "${BASH_SOURCE[0]}")/.." || fail "cannot find the repository"
deb_preset=${KELOMD5_DEB_PRESET:-app}
out=$PWD/build/packages

# CPack finds the programs with file and their dependencies with
# dpkg-shlibdeps; the Windows build configures its tests too, which need
# GoogleTest's sources.
scripts/install-deps.sh build-essential cmake ninja-build pkg-config liburing-dev dpkg-dev file \
    qt6-base-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest ||
    fail "installing the packages failed"

mkdir -p "$out" || fail "cannot create $out"
# Only this run's packages, so that nobody takes an old one for a new one.
rm -f "$out"/*.deb "$out"/*.zip

# package PRESET: builds the preset and runs its build's CPack.
package() {
    local preset=$1
    echo "== $preset: building and packaging"
    cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" &&
        cpack --config "build/$preset/CPackConfig.cmake" -B "$out" ||
        fail "the $preset package failed"
}
package "$deb_preset"
package windows
rm -rf "$out/_CPack_Packages"

echo "Packages:"
ls -1 "$out"/*.deb "$out"/*.zip
