#!/usr/bin/env bash
# Checks the packages that scripts/package.sh made in build/packages and ends
# with "packages: N passed, F failed". The Debian package is checked with
# lintian and AppStream's validator, installed with apt-get, started through
# its menu entry in the X server of DISPLAY (run this under xvfb-run), and
# removed again; the machine must be left with the packages and files it had.
# The zip must hold the executable the Windows build made, and the licences.
#   KELOMD5_WINDOWS_EXE  that executable (build/windows/app/kelomd5.exe)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

passed=0
failed=0
pass() {
    echo "PASS: $*"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
finish() {
    echo "packages: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

define() {
    sed -n "s/^#define KELOMD5_$1 \"\(.*\)\"\$/\1/p" res/version.h
}
version=$(define VERSION_TEXT)
title="$(define PRODUCT_NAME) v$version"
[ -n "$version" ] || {
    fail "res/version.h gives no version"
    finish
}
packages=build/packages
deb=$packages/kelomd5_${version}_$(dpkg --print-architecture).deb
zip=$packages/kelomd5-$version-win64.zip
windows_exe=${KELOMD5_WINDOWS_EXE:-build/windows/app/kelomd5.exe}

work=$(mktemp -d /tmp/kelomd5-packages.XXXXXX) || exit 1
installed=
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill -TERM "$program_pid" 2>/dev/null
        sleep 1
        kill -KILL "$program_pid" 2>/dev/null
    fi
    [ -n "$installed" ] && apt_get purge -y -q kelomd5 >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

# ---- The Windows zip ------------------------------------------------------------

check_zip() {
    [ -f "$zip" ] || {
        fail "no $zip: the zip is missing or not named with the version $version"
        return
    }
    local names
    names=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
    if [ "$names" = "LICENSE.txt kelomd5.exe " ]; then
        pass "the zip holds kelomd5.exe and LICENSE.txt"
    else
        fail "the zip holds '$names', not kelomd5.exe and LICENSE.txt"
    fi
    if unzip -p "$zip" kelomd5.exe | cmp -s - "$windows_exe"; then
        pass "the zip's kelomd5.exe is the Windows build's $windows_exe"
    else
        fail "the zip's kelomd5.exe differs from $windows_exe"
    fi
    # The project's licence first, then the notices of what is linked in.
    local licence
    licence=$(unzip -p "$zip" LICENSE.txt | tr -d '\r' | head -n "$(wc -l <LICENSE)")
    if [ "$licence" = "$(cat LICENSE)" ]; then
        pass "the zip's LICENSE.txt opens with LICENSE"
    else
        fail "the zip's LICENSE.txt does not open with LICENSE"
    fi
}

# ---- The Debian package ---------------------------------------------------------

# The package's files, without the leading ".", directories left out.
package_files() {
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./\(.*[^/]\)$|/\1|p'
}

check_deb_file() {
    echo "== lintian"
    if lintian -I --fail-on error,warning "$deb"; then
        pass "lintian finds no error or warning"
    else
        fail "lintian finds errors or warnings"
    fi
    dpkg-deb -x "$deb" "$work/root" || {
        fail "dpkg-deb cannot unpack $deb"
        return
    }
    local metainfo
    metainfo=$(find "$work/root/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
    if [ -n "$metainfo" ] && appstreamcli validate --no-net --pedantic "$metainfo"; then
        pass "AppStream accepts the package's metainfo"
    else
        fail "the package has no metainfo that AppStream accepts"
    fi
}

# Window ids whose title is exactly the program's.
find_window() {
    local pattern
    pattern="^$(sed 's/[.[\*^$]/\\&/g' <<<"$title")\$"
    LC_ALL=C.UTF-8 xdotool search --name "$pattern" 2>/dev/null
}

# Starts the program through its installed menu entry, as a file manager's
# "Open with" would, with a file to hash, and waits for its window.
check_starts() {
    if [ -z "${DISPLAY:-}" ]; then
        fail "no X server (DISPLAY is unset): run this under xvfb-run"
        return
    fi
    if [ -n "$(find_window)" ]; then
        fail "a window titled '$title' is open before the program starts"
        return
    fi
    local file=$work/hello.txt window=
    echo hello >"$file"
    # /usr/local/bin comes first on PATH, and may hold a build installed by
    # hand: the entry must start the package's program.
    env PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work" \
        gio launch /usr/share/applications/kelomd5.desktop "$file" >"$work/launch.log" 2>&1 ||
        cat "$work/launch.log"
    for _ in $(seq 1 100); do
        window=$(find_window | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        fail "no window titled '$title' appeared within 10 s of starting the menu entry"
        return
    fi
    program_pid=$(xdotool getwindowpid "$window")
    local exe args
    exe=$(readlink "/proc/$program_pid/exe")
    args=$(tr '\0' ' ' <"/proc/$program_pid/cmdline")
    if [ "$exe" = /usr/bin/kelomd5 ] && [ "$args" = "kelomd5 $file " ]; then
        pass "the menu entry starts /usr/bin/kelomd5 on the file given; its window is '$title'"
    else
        fail "the window '$title' belongs to '$exe' with arguments '$args'"
    fi
    kill -TERM "$program_pid"
    for _ in $(seq 1 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$program_pid" 2>/dev/null
    program_pid=
}

# The entry must be valid and in the desktop database for each of its types.
check_entry() {
    local entry=/usr/share/applications/kelomd5.desktop cache=/usr/share/applications/mimeinfo.cache
    if desktop-file-validate "$entry"; then
        pass "desktop-file-validate accepts the installed entry"
    else
        fail "desktop-file-validate refuses $entry"
    fi
    local types type missing=
    read -r -a types < <(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
    for type in "${types[@]}"; do
        grep -q "^$type=\(.*;\)\?kelomd5\.desktop;" "$cache" 2>/dev/null || missing+=" $type"
    done
    if [ "${#types[@]}" -gt 0 ] && [ -z "$missing" ]; then
        pass "the desktop database offers kelomd5 for ${types[*]}"
    else
        fail "the desktop database does not offer kelomd5 for${missing:- any type}"
    fi
}

check_deb_install() {
    local state
    state=$(dpkg-query -W -f='${db:Status-Status}' kelomd5 2>/dev/null)
    if [ -n "$state" ] && [ "$state" != not-installed ]; then
        fail "kelomd5 is on the machine already ($state): remove it first, as this test would"
        return
    fi
    local file present=
    while read -r file; do
        [ -e "$file" ] && present+=" $file"
    done < <(package_files)
    if [ -n "$present" ]; then
        fail "the package's files are on the machine already:$present"
        return
    fi
    if grep -q 'kelomd5\.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null; then
        fail "the desktop database lists kelomd5.desktop before the package is installed"
        return
    fi
    dpkg-query -W -f='${Package} ${Version}\n' >"$work/before"

    echo "== apt-get install ./$deb"
    installed=yes
    if ! apt_get install -y -q --no-install-recommends "./$deb" >"$work/apt.log" 2>&1; then
        cat "$work/apt.log"
        fail "apt-get cannot install $deb"
        return
    fi
    pass "apt-get installs $deb"
    check_entry
    check_starts

    echo "== apt-get purge kelomd5"
    if apt_get purge -y -q kelomd5 >"$work/apt.log" 2>&1; then
        installed=
    else
        cat "$work/apt.log"
        fail "apt-get cannot remove kelomd5"
        return
    fi
    dpkg-query -W -f='${Package} ${Version}\n' >"$work/after"
    present=
    while read -r file; do
        [ -e "$file" ] && present+=" $file"
    done < <(package_files)
    if ! cmp -s "$work/before" "$work/after"; then
        fail "installing and removing changed the machine's packages:"
        diff "$work/before" "$work/after"
    elif [ -n "$present" ]; then
        fail "files of the package are left behind:$present"
    elif grep -q 'kelomd5\.desktop' /usr/share/applications/mimeinfo.cache; then
        fail "the desktop database still lists kelomd5.desktop"
    else
        pass "removing it leaves the machine's packages, files and desktop database as they were"
    fi
}

echo "== Windows zip"
check_zip
echo "== Debian package"
if [ -f "$deb" ]; then
    check_deb_file
    check_deb_install
else
    fail "no $deb: the package is missing or not named with the version $version"
fi
finish
