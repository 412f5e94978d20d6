#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Regenerates every picture that the README and the AppStream metadata show
# (docs/) from the sample data files in examples/, offscreen and in the
# en_AU locale (day/month/year, four-digit years):
#   docs/mainwindow.png   the main window with Sedan-brake-tests.ZUD open
#   docs/gallery/*.png    the windows the README links, at DejaVu Sans 9 and 14 pt;
#                         and as desktops show them (on an X server: $DISPLAY, or an
#                         Xvfb of its own), each from a private home and configuration:
#                           *-gtk-dejavu14     GTK platform theme, DejaVu Sans 14
#                           *-gtk-cantarell14  GTK platform theme, Cantarell 14
#                           *-scale2           GTK platform theme, DejaVu Sans 9, QT_SCALE_FACTOR=2
#                           *-dark             qt6ct with its "darker" colour scheme, Fusion
#   docs/workbook.png     the .xlsx export of that file as LibreOffice Calc prints
#                         the top of its first test sheet (values, samples, chart)
# Needs LibreOffice Calc (libreoffice-calc-nogui), pdftoppm (poppler-utils), Xvfb
# (xvfb) unless DISPLAY is set, qt6ct and Qt's GTK platform theme (qt6-gtk-platformtheme).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
for tool in soffice pdftoppm; do
  command -v "$tool" >/dev/null || { echo "pictures.sh: $tool is missing (libreoffice-calc-nogui, poppler-utils)" >&2; exit 1; }
done
# The desktops of the gallery.
for p in qt6ct qt6-gtk-platformtheme fonts-cantarell fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "pictures.sh: $p is missing (apt-get install $p)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null || { echo "pictures.sh: Xvfb is missing (xvfb), or set DISPLAY" >&2; exit 1; }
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
# A desktop: its own X server unless one is given (the GTK theme needs one).
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
  for _ in $(seq 50); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$scratch/display")"
fi
# desktop TAG THEME [FONT] -- ENV...: the gallery with a home of its own.
desktop() {
  local tag=$1 theme=$2 font=$3 home=$scratch/home-$1
  shift 3
  mkdir -p "$home/.config/gtk-3.0" "$home/.config/qt6ct"
  printf '[Settings]\ngtk-font-name=%s\n' "$font" >"$home/.config/gtk-3.0/settings.ini"
  cat >"$home/.config/qt6ct/qt6ct.conf" <<EOF2
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
standard_dialogs=default

[Fonts]
fixed="DejaVu Sans Mono,9,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
general="DejaVu Sans,9,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
EOF2
  env HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME="$theme" "$@" \
    "$build/app/zerariraru-screenshot" --gallery "$scratch/gallery" "$example" --desktop "$tag"
  for view in main-data print settings wizard-1-port about; do
    cp "$scratch/gallery/$view-$tag.png" "$top/docs/gallery/"
  done
}
desktop gtk-dejavu14 gtk3 "DejaVu Sans 14"
desktop gtk-cantarell14 gtk3 "Cantarell 14"
desktop scale2 gtk3 "DejaVu Sans 9" QT_SCALE_FACTOR=2
desktop dark qt6ct "DejaVu Sans 9"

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
