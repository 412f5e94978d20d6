#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (fuzz/) with clang and runs each for a bounded
# time on its seed corpus with its dictionary. New inputs go to a scratch
# folder, so the seed corpus stays as committed. A crash, a hang, too much
# memory or a violated property fails the run; the input that shows it is
# kept under $FUZZ_ARTIFACTS with the command that reproduces it.
#
#   FUZZ_SECONDS=600 scripts/fuzz.sh              every target, 10 minutes each
#   FUZZ_SECONDS=60 scripts/fuzz.sh zud_file      one target
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
artifacts=${FUZZ_ARTIFACTS:-$build/fuzz-artifacts}
targets=("$@")
((${#targets[@]})) || targets=(download_parser zud_file fixed_formats packet_framing settings_file)
"$top/scripts/setup.sh" fuzz

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUD_BUILD_FUZZ=ON -DZUD_BUILD_GUI=OFF -DZUD_BUILD_TESTS=OFF -DZUD_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
mkdir -p "$artifacts"

failed=()
for t in "${targets[@]}"; do
  scratch=$(mktemp -d)
  log=$artifacts/$t.log
  rm -f "$artifacts/$t"-*
  extra=()
  # Qt's settings reader may reserve gigabytes for a corrupt stored variant
  # without using them (see fuzz/settings_file.cpp).
  [ "$t" = settings_file ] && extra=(-malloc_limit_mb=65536)
  if "$build/fuzz/fuzz_$t" -dict="$top/fuzz/$t.dict" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      "${extra[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "$scratch" "$top/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz $t: passed, $runs runs in ${seconds} s, $cov, corpus $(ls "$scratch" | wc -l) new inputs"
  else
    echo "fuzz $t: FAILED"
    grep -E 'property violated|ERROR|SUMMARY|^ *#[0-9]+ .* in ' "$log" | head -40 || tail -40 "$log"
    for a in "$artifacts/$t"-*; do
      [ -e "$a" ] && echo "reproduce: $build/fuzz/fuzz_$t $a"
    done
    failed+=("$t")
  fi
  rm -rf "$scratch"
done
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]} (logs in $artifacts)"
  exit 1
fi
