#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, checks the code's form, builds and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
"$top/scripts/format-check.sh"
"$top/scripts/build.sh" -DZUD_BUILD_GUI=ON -DZUD_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-$top/build}" --output-on-failure -j2
