#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from debian/ with dpkg-buildpackage into dist/:
# the .deb, its -dbgsym .deb, the .buildinfo and the .changes. The source
# tree is copied into build-package/ (or $PACKAGE_BUILD_DIR) first, so the
# build leaves the checkout as it was. The tests run as part of the build;
# DEB_BUILD_OPTIONS=nocheck leaves them out. Install the result with
#   sudo apt-get install ./dist/zerariraru_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
"$top/scripts/setup.sh" package
build=${PACKAGE_BUILD_DIR:-$top/build-package}
dist=$top/dist
require_writable "$build"
require_writable "$dist"

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src=$build/zerariraru-$version
rm -rf "$build"
mkdir -p "$src" "$dist"
# Everything but version control, build folders and packages built before.
tar -C "$top" --exclude-vcs --exclude='./build*' --exclude=./dist --exclude=./out --exclude='./obj-*' \
  -cf - . | tar -C "$src" -xf -
(cd "$src" && dpkg-buildpackage -us -uc -b)

rm -f "$dist"/zerariraru*_*.deb "$dist"/zerariraru_*.buildinfo "$dist"/zerariraru_*.changes
mv "$build"/zerariraru*_"$version"_*.{deb,buildinfo,changes} "$dist"/
ls -l "$dist"
