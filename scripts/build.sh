#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (or $BUILD_DIR) with Ninja; warnings are
# errors. Arguments go to the configure step; $BUILD_TARGETS (space-separated)
# builds only those targets.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
build=${BUILD_DIR:-$top/build}
require_writable "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DZUD_WERROR=ON "$@"
targets=()
for t in ${BUILD_TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$build" "${targets[@]}"
