#!/usr/bin/env bash
# Installs the Debian packages named on the command line, if any is missing.
# Waits for another package manager to finish rather than failing on its lock.
set -euo pipefail

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -o DPkg::Lock::Timeout=600 "$@"; }
# "apt-get update" does not wait for the lists lock by itself.
for attempt in $(seq 1 60); do
    apt_get update -q && break
    [ "$attempt" -eq 60 ] && exit 1
    echo "apt-get update failed; trying again in 10 s"
    sleep 10
done
apt_get install -y -q --no-install-recommends "${missing[@]}"
