#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the layers of docs/architecture.md on the source tree:
#   - a file includes headers only of its own folder or of a lower layer;
#   - the Qt-free folders include no Qt header;
#   - given the build's compile_commands.json, no file of a Qt-free folder or
#     of its tests is compiled with Qt's include folders or definitions.
# Every folder with sources needs a layer here, so a new folder cannot slip by.
# Prints each violation and exits 1 when there is one.
#
#   scripts/layers.sh [SOURCE_DIR [COMPILE_COMMANDS_JSON]]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
compile_commands=${2:-}

# The layer of each folder: a folder may include from folders of a lower
# number only. Folders of one number are independent of each other.
declare -A layer=(
  [comm]=0
  [data]=1
  [device]=2 [viewtext]=2
  [graph]=3
  [report]=4 [workbook]=4 [settings]=4
  [ui]=5
  [forms]=6
  [app]=7 [tools]=7
)
qt_free=(comm data device viewtext workbook)
# Not product code: each may include what it tests or measures.
not_layered='^(tests|bench|fuzz|build.*|obj-.*)$'
qt_header='^(Qt[A-Za-z]*(/|$)|Q[A-Z][A-Za-z]*$|q[a-z0-9_]*\.h$)'

failures=0
fail() {
  echo "layers: $*" >&2
  failures=$((failures + 1))
}

is_qt_free() {
  local f
  for f in "${qt_free[@]}"; do
    [ "$f" = "$1" ] && return 0
  done
  return 1
}

# Which folder each header belongs to; includes are bare names, so a name
# may exist once only.
declare -A owner=()
folders=()
for dir in "$top"/*/; do
  name=${dir%/}
  name=${name##*/}
  [[ $name =~ $not_layered ]] && continue
  [ -n "$(find "$dir" -name '*.cpp' -o -name '*.h' | head -1)" ] || continue
  if [ -z "${layer[$name]+set}" ]; then
    fail "$name/ has sources but no layer (add it to scripts/layers.sh and docs/architecture.md)"
    continue
  fi
  folders+=("$name")
  while IFS= read -r header; do
    base=${header##*/}
    if [ -n "${owner[$base]+set}" ]; then
      fail "$base is in ${owner[$base]}/ and in $name/: a bare include cannot tell them apart"
    fi
    owner[$base]=$name
  done < <(find "$dir" -name '*.h')
done

# One pass over every include line of the layered folders: "path:included".
dirs=()
for name in "${folders[@]}"; do
  dirs+=("$top/$name")
done
while IFS= read -r line; do
  file=${line%%:*}
  included=${line#*:}
  rel=${file#"$top"/}
  name=${rel%%/*}
  if is_qt_free "$name" && [[ $included =~ $qt_header ]]; then
    fail "$rel includes the Qt header <$included>, but $name/ is free of Qt"
  fi
  base=${included##*/}
  from=${owner[$base]:-}
  [ -n "$from" ] && [ "$from" != "$name" ] || continue
  if ((layer[$from] >= layer[$name])); then
    fail "$rel includes $base of $from/, which is not below $name/"
  fi
done < <(((${#dirs[@]})) && grep -r -H --include='*.cpp' --include='*.h' -E '^[[:space:]]*#[[:space:]]*include' "${dirs[@]}" |
  sed -n 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\([^>"]*\)[>"].*/\1:\2/p')

# The compile lines: Qt's include folders or definitions on a file of a
# Qt-free folder (or of its tests) would let a Qt header in unseen.
if [ -n "$compile_commands" ]; then
  if [ ! -f "$compile_commands" ]; then
    fail "$compile_commands is missing"
  else
    qt_free_paths=$(printf '%s|' "${qt_free[@]}")
    offenders=$(awk -v top="$top" -v dirs="${qt_free_paths%|}" '
      /"command":/ { command = $0 }
      /"file":/ {
        file = $0
        sub(/^[^:]*: *"/, "", file); sub(/",? *$/, "", file)
        if (index(file, top "/") == 1) {
          rel = substr(file, length(top) + 2)
          if (rel ~ "^(tests/)?(" dirs ")/" && command ~ /([Qq]t6|-DQT_)/)
            print rel
        }
      }' "$compile_commands")
    for rel in $offenders; do
      fail "$rel is compiled with Qt on its compile line"
    done
  fi
fi

if ((failures)); then
  echo "layers: $failures violation(s); the layers are drawn in docs/architecture.md" >&2
  exit 1
fi
echo "layers: ${#folders[@]} folders, includes follow the layers"
