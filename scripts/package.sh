#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into dist/: a Release build in build-package/
# (or $PACKAGE_BUILD_DIR) of the three programs, packed by CPack with the
# files that `cmake --install` installs, under /usr. Install it with
#   sudo apt-get install ./dist/zerariraru_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
"$top/scripts/setup.sh" package
build=${PACKAGE_BUILD_DIR:-$top/build-package}
dist=$top/dist
require_writable "$dist"
BUILD_DIR=$build BUILD_TYPE=Release BUILD_TARGETS="zerariraru zudtool zuraz-sim" \
  "$top/scripts/build.sh" -DZUD_BUILD_GUI=ON -DZUD_BUILD_TESTS=OFF
mkdir -p "$dist"
rm -f "$dist"/zerariraru_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$dist"
rm -rf "$dist/_CPack_Packages"
ls -l "$dist"/zerariraru_*.deb
