#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the icon's PNG sizes from the SVG (needs rsvg-convert, Debian
# package librsvg2-bin). Run after changing the SVG; the PNGs are kept in the
# tree so that building needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/example.vovovara.Zerariraru.svg" -o "$here/icons/$size.png"
done
