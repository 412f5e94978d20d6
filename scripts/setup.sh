#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that a task needs, when they are missing:
#   setup.sh           building and running the program
#   setup.sh test      and the tests (GoogleTest, poppler-utils, the validators,
#                      clang-format,
#                      LibreOffice Calc without a display, and the locales the
#                      tests run in: en_US, en_GB, en_AU, de_DE, fr_FR, UTF-8)
#   setup.sh fuzz      and clang with libFuzzer
#   setup.sh bench     and Google Benchmark
#   setup.sh package   and what dpkg-buildpackage and lintian need: debhelper,
#                      lintian and every Build-Depends of debian/control
# As root apt-get runs directly; as any other user through sudo.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev
  libxlsxwriter-dev zlib1g-dev  # its pkg-config file links -lz, which the -dev package does not bring
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-cantarell
)
locales=()
# The first alternative of each Build-Depends, without versions and build
# profiles; debhelper-compat is debhelper's.
build_depends() {
  sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$(dirname "$0")/../debian/control" |
    tr ',' '\n' | sed 's/|.*//; s/[(<[].*//; s/[[:space:]]//g' | grep -v -e '^$' -e '-compat$'
}

for task in "$@"; do
  case $task in
    test) packages+=(googletest libgtest-dev libgmock-dev poppler-utils unzip
                     desktop-file-utils appstream shared-mime-info
                     libreoffice-calc-nogui locales clang-format)
          locales+=(en_US.UTF-8 en_GB.UTF-8 en_AU.UTF-8 de_DE.UTF-8 fr_FR.UTF-8) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(libbenchmark-dev libxcb1-dev xvfb openbox) ;;
    package) packages+=(build-essential dpkg-dev debhelper lintian)
             mapfile -t -O ${#packages[@]} packages < <(build_depends) ;;
    *) echo "setup.sh: unknown task \"$task\" (test, fuzz, bench or package)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# locale -a names them in lower case without the hyphen (de_DE.utf8).
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing_locales+=("$l")
done
((${#missing[@]} + ${#missing_locales[@]})) || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null; then
  as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  ((${#missing[@]})) && echo "setup.sh: missing Debian packages: ${missing[*]}" >&2
  ((${#missing_locales[@]})) && echo "setup.sh: missing locales: ${missing_locales[*]}" >&2
  echo "Install them as root (apt-get install, then locale-gen) or install sudo, then run this again." >&2
  exit 1
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if ((${#missing_locales[@]})); then
  # Listed in /etc/locale.gen, so that a later locale-gen (an upgrade of the
  # locales package) keeps them.
  echo "Generating locales: ${missing_locales[*]}" >&2
  for l in "${missing_locales[@]}"; do
    line="$l UTF-8"
    if grep -qx "# *$line" /etc/locale.gen 2>/dev/null; then
      "${as_root[@]}" sed -i "s/^# *$line\$/$line/" /etc/locale.gen
    elif ! grep -qx "$line" /etc/locale.gen 2>/dev/null; then
      echo "$line" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
  done
  "${as_root[@]}" locale-gen
fi
