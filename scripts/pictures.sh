#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates every picture that the README and the AppStream metadata show
# (docs/) from the sample data files in examples/, offscreen and in the
# en_AU locale (day/month/year, four-digit years):
#   docs/mainwindow.png   the main window with Sedan-brake-tests.ZUD open
#   docs/gallery/*.png    the windows the README links, at DejaVu Sans 9 and 14 pt
#   docs/workbook.png     the .xlsx export of that file as LibreOffice Calc prints
#                         the top of its first test sheet (values, samples, chart)
# Needs LibreOffice Calc (libreoffice-calc-nogui) and pdftoppm (poppler-utils).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
for tool in soffice pdftoppm; do
  command -v "$tool" >/dev/null || { echo "pictures.sh: $tool is missing (libreoffice-calc-nogui, poppler-utils)" >&2; exit 1; }
done
build=${BUILD_DIR:-$top/build}
BUILD_TARGETS="zerariraru-screenshot zudtool" "$top/scripts/build.sh" -DZUD_BUILD_GUI=ON
example=$top/examples/Sedan-brake-tests.ZUD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen LANG=en_AU.UTF-8 LC_ALL=en_AU.UTF-8 XDG_CONFIG_HOME=$scratch/config
# The wizard's first page sees one USB serial adapter plugged in, whatever this machine has.
mkdir -p "$scratch/devices/dev/serial/by-id"
: >"$scratch/devices/dev/ttyUSB0"
ln -s ../../ttyUSB0 "$scratch/devices/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
export ZUD_DEVICE_ROOT=$scratch/devices

"$build/app/zerariraru-screenshot" "$example" "$top/docs/mainwindow.png"

"$build/app/zerariraru-screenshot" --gallery "$scratch/gallery" "$example"
for picture in "$top"/docs/gallery/*.png; do
  cp "$scratch/gallery/$(basename "$picture")" "$picture"
done

"$build/tools/zudtool/zudtool" export "$example" "$scratch/Sedan-brake-tests.xlsx"
# Each sheet on one page; a profile of its own, so that a running LibreOffice
# does not take the job.
HOME=$scratch timeout 300 soffice --headless -env:UserInstallation="file://$scratch/profile" \
  --convert-to 'pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}}' \
  --outdir "$scratch" "$scratch/Sedan-brake-tests.xlsx" >/dev/null
# Page 1 is the sheet "Data set", page 2 the first test's: its top, with the chart.
pdftoppm -png -r 100 -f 2 -l 2 -x 0 -y 0 -W 1154 -H 760 -singlefile "$scratch/Sedan-brake-tests.pdf" "$scratch/workbook"
cp "$scratch/workbook.png" "$top/docs/workbook.png"
ls -l "$top/docs/mainwindow.png" "$top/docs/workbook.png" "$top"/docs/gallery/*.png
