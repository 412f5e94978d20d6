#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what the program needs, builds only the program and starts it
# (arguments go to the program, e.g. a data file to open).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# The tests stay off here (test.sh turns them on again in the same build
# folder; what is built already is not built again).
BUILD_TARGETS=zerariraru "$top/scripts/build.sh" -DZUD_BUILD_GUI=ON -DZUD_BUILD_TESTS=OFF
exec "${BUILD_DIR:-$top/build}/app/zerariraru" "$@"
