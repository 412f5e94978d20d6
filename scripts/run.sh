#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${BUILD_DIR:-$top/build}
if [ -x "$build/app/zerariraru" ]; then
  exec "$build/app/zerariraru" "$@"
fi
exec "$build/tools/zudtool/zudtool" --help
