#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming the files, when C++ code of the tree is not in the form of
# .clang-format. With --fix it rewrites them instead.
#   format-check.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian 12's version: another version formats some constructs differently.
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "format-check.sh: clang-format is missing (scripts/setup.sh test installs it)" >&2
  exit 1
fi
# The tracked files when this is a git checkout, else every C++ file of the folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
if [ "${1:-}" = --fix ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  printf 'format-check.sh: not formatted: %s\n' "${bad[@]}" >&2
  echo "Run scripts/format-check.sh --fix (clang-format $("$formatter" --version | grep -o '[0-9][0-9.]*' | head -1))." >&2
  exit 1
fi
echo "format-check.sh: ${#files[@]} files formatted"
