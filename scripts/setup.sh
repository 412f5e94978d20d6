#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that a task needs, when they are missing:
#   setup.sh           building and running the program
#   setup.sh test      and the tests (GoogleTest, poppler-utils, the validators)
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
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito
)
# The first alternative of each Build-Depends, without versions and build
# profiles; debhelper-compat is debhelper's.
build_depends() {
  sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$(dirname "$0")/../debian/control" |
    tr ',' '\n' | sed 's/|.*//; s/[(<[].*//; s/[[:space:]]//g' | grep -v -e '^$' -e '-compat$'
}

for task in "$@"; do
  case $task in
    test) packages+=(googletest libgtest-dev libgmock-dev poppler-utils unzip
                     desktop-file-utils appstream shared-mime-info) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(libbenchmark-dev) ;;
    package) packages+=(build-essential dpkg-dev debhelper lintian)
             mapfile -t -O ${#packages[@]} packages < <(build_depends) ;;
    *) echo "setup.sh: unknown task \"$task\" (test, fuzz, bench or package)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
elif command -v sudo >/dev/null; then
  apt=(sudo apt-get)
else
  echo "setup.sh: missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) or install sudo, then run this again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
"${apt[@]}" update -q
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
