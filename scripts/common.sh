# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts (sourced).

# Stops with the fix when a folder the script writes into cannot be written,
# as happens to build/ after a run as root.
require_writable() {
  local dir=$1 blocked
  [ -e "$dir" ] || return 0
  # Symbolic links count as not writable whatever their target; they are not what blocks.
  blocked=$(find "$dir" ! -type l ! -writable -print -quit 2>&1 || true)
  if [ -n "$blocked" ]; then
    local user
    user=$(id -un)
    echo "$(basename "$0"): $dir cannot be written by $user (left by an earlier run as root?): $blocked" >&2
    echo "Give it to $user with:  sudo chown -R $user: \"$dir\"" >&2
    echo "or remove it with:      sudo rm -rf \"$dir\"" >&2
    exit 1
  fi
}
