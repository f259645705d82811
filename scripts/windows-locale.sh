#!/usr/bin/env bash
# The Windows program is tested as a Chinese-locale system runs it: Wine takes
# its ANSI code page (936, GBK) from the Linux locale, which must exist.
set -euo pipefail

locale -a | grep -qix 'zh_CN.utf8' && exit 0
sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
locale-gen
