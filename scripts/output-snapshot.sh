#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes every output the program makes of the example files and of a
# million-sample download into OUTDIR, so that two builds (before and after a
# change that must not change behaviour) can be compared with `diff -r`:
# the .ZUD of each download, the .XLS, the .xlsx sheet XML, `zudtool info`,
# the report's text (pdftotext -layout) and the main window's clipboard text,
# each in three unit settings and in the C and de_DE.UTF-8 locales.
#
#   scripts/output-snapshot.sh OUTDIR [BUILD]      (BUILD defaults to ./build)
#
# Needs Xvfb, openbox, xdotool, xclip, unzip, pdftotext and the de_DE.UTF-8
# locale (generated, or in LOCPATH).
set -euo pipefail
out=$(realpath -m "$1")
build=$(realpath "${2:-build}")
here=$(cd "$(dirname "$0")/.." && pwd)
zudtool=$build/tools/zudtool/zudtool
app=$build/app/zerariraru
for tool in Xvfb openbox xdotool xclip unzip pdftotext; do
    command -v $tool >/dev/null || { echo "output-snapshot: $tool is missing" >&2; exit 1; }
done
LANG=de_DE.UTF-8 perl -MPOSIX -e 'exit(setlocale(LC_ALL, "") ? 0 : 1)' ||
    { echo "output-snapshot: the de_DE.UTF-8 locale is not installed" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# Downloads as the device sends them: a small one and 100 tests of 10,000 samples.
make_download() { # TESTS SAMPLES FILE
    python3 - "$@" <<'EOF'
import math, sys
tests, samples, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
lines = ["ZURAZ+", "V2.14", "ZR-004711", "14/02/2026", "14/02/2027", "g", "Metric", "120", str(tests), ""]
for t in range(tests):
    lines += ["3/12/2026", "9:41:%02d" % (t % 60), "0.52", "0.71", "6.12", "48.3", "14.95", "%.2f" % (samples / 100)]
    lines.append(str(samples))
    for j in range(samples):
        v = 0.7 * math.sin(3.14159 * j / samples) + 0.03 * math.sin(j * 1.7 + t)
        lines.append("%.2f" % (math.floor(v * 100 + 0.5) / 100))
    lines.append("")
open(path, "wb").write(("\r".join(lines) + "\r").encode("cp1252"))
EOF
}
make_download 3 250 "$work/small.dl"
make_download 100 10000 "$work/big.dl"
inputs=("$here/examples/Sedan-brake-tests.ZUD" "$here/examples/Truck-imperial.ZUD")
for dl in small big; do
    "$zudtool" convert "$work/$dl.dl" "$out/$dl.ZUD" --download-time "5/12/2026 16:20:00"
    inputs+=("$out/$dl.ZUD")
done

units=("m/s²:Metric" "g:Imperial" "%:Metric")
unit_name() { case $1 in m/s*) echo ms2;; g) echo g;; %) echo pct;; esac; }

# Files and text of the command line.
for loc in C de_DE.UTF-8; do
    for in in "${inputs[@]}"; do
        base=$(basename "$in" .ZUD)
        for u in "${units[@]}"; do
            accel=${u%%:*} system=${u##*:}
            tag="$base.$(unit_name "$accel").$system.${loc%%.*}"
            opts=(--accel "$accel" --system "$system")
            LANG=$loc LC_ALL=$loc "$zudtool" info "$in" "${opts[@]}" >"$out/$tag.info.txt"
            LANG=$loc LC_ALL=$loc "$zudtool" export "$in" "$out/$tag.XLS" "${opts[@]}"
            LANG=$loc LC_ALL=$loc "$zudtool" export "$in" "$work/$tag.xlsx" "${opts[@]}" 2>/dev/null
            mkdir -p "$out/$tag.xlsx.d"
            unzip -q -o "$work/$tag.xlsx" 'xl/worksheets/*' 'xl/sharedStrings.xml' 'xl/styles.xml' \
                -d "$out/$tag.xlsx.d" 2>/dev/null || unzip -q -o "$work/$tag.xlsx" 'xl/worksheets/*' -d "$out/$tag.xlsx.d"
            LANG=$loc LC_ALL=$loc QT_QPA_PLATFORM=offscreen "$zudtool" report "$in" "$work/$tag.pdf" "${opts[@]}"
            pdftotext -layout "$work/$tag.pdf" "$out/$tag.report.txt"
        done
    done
done

# The main window's clipboard: the whole sample table of the first test,
# selected and copied with the keys a user presses.
export DISPLAY=:97
Xvfb $DISPLAY -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Vovovara"
for loc in C de_DE.UTF-8; do
    for in in "${inputs[@]}"; do
        base=$(basename "$in" .ZUD)
        for u in "${units[@]}"; do
            accel=${u%%:*} system=${u##*:}
            tag="$base.$(unit_name "$accel").$system.${loc%%.*}"
            printf '[General]\nAccelUnit=%s\nImperialMetric=%s\nOverrideUnits=1\n' "$accel" "$system" \
                >"$XDG_CONFIG_HOME/Vovovara/Zerozavu Zuraz+ Zerariraru.conf"
            printf '' | xclip -selection clipboard
            LANG=$loc LC_ALL=$loc "$app" "$in" >/dev/null 2>&1 &
            pid=$!
            win=$(xdotool search --sync --onlyvisible --pid $pid --name . | head -1)
            sleep 1
            xdotool windowactivate --sync "$win"
            xdotool windowmove --sync "$win" 0 0
            eval "$(xdotool getwindowgeometry --shell "$win")"
            # The table is the lower left part of the window.
            xdotool mousemove --window "$win" 60 $((HEIGHT - 60)) click 1
            xdotool key --window "$win" ctrl+a ctrl+c
            sleep 1
            xclip -selection clipboard -o >"$out/$tag.clipboard.txt" 2>/dev/null || true
            kill $pid 2>/dev/null || true
            wait $pid 2>/dev/null || true
            [ -s "$out/$tag.clipboard.txt" ] || { echo "output-snapshot: nothing copied for $tag" >&2; exit 1; }
        done
    done
done
echo "output-snapshot: $(find "$out" -type f | wc -l) files in $out"
