#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The reliability stages of CI, run after the plain build and test run:
#   1. every fuzz target for a bounded time on its corpus (scripts/fuzz.sh);
#   2. the whole test suite built with AddressSanitizer and
#      UndefinedBehaviorSanitizer (the windowed tests offscreen);
#   3. the tests without windows built with ThreadSanitizer (the comm
#      layer's reader, writer and packet threads above all);
#   4. the Qt-free libraries and their tests built where Qt cannot be found.
# Each stage runs even when an earlier one failed; the last line says which failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=${CI_JOBS:-2}
failed=()

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  if "$@"; then
    echo "=== $name: passed in $((SECONDS - start)) s"
  else
    echo "=== $name: FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
}

fuzz() {
  FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash "$top/scripts/fuzz.sh"
}

sanitized_tests() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUD_WERROR=ON -DZUD_BUILD_TESTS=ON "$@" >/dev/null || return 1
  if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
    tail -60 "$dir/build.log"
    return 1
  fi
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

asan() {
  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    sanitized_tests "$top/build-asan" -DZUD_SANITIZE=address,undefined
}

tsan() {
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    sanitized_tests "$top/build-tsan" -DZUD_SANITIZE=thread -DZUD_BUILD_GUI=OFF
}

without_qt() {
  sanitized_tests "$top/build-noqt" -DZUD_BUILD_GUI=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
}

# The sanitizer stages build the tests (fuzz.sh installs clang itself).
"$top/scripts/setup.sh" test || exit 1
stage "fuzzing" fuzz
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer" asan
stage "tests under ThreadSanitizer" tsan
stage "Qt-free libraries and tests without Qt" without_qt

if ((${#failed[@]})); then
  echo "CI reliability stages FAILED: $(IFS=';'; echo "${failed[*]}")"
  exit 1
fi
echo "CI reliability stages passed: fuzzing, ASan+UBSan tests, TSan tests, tests without Qt"
