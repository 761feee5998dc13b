#!/usr/bin/env bash
# Makes the documentation's pictures in docs/: the main window with a small register, the intake dialog,
# the question "Печать" asks, the report's chart of a year, and the upper half of a printed receipt. The program runs on the offscreen platform and grabs its
# own windows (tools/screenshots/shoot.cpp); the receipt goes through the real print code into a
# PDF, which pdftoppm turns into a picture. Run it after a change to what these windows show.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen build/tools/screenshots/orlakt_screenshots "$work" 2>"$work/log" || {
  cat "$work/log" >&2
  exit 1
}
mkdir -p docs
cp "$work/main.png" docs/main-window.png
cp "$work/intake.png" docs/intake-dialog.png
cp "$work/confirm.png" docs/confirm-print.png
cp "$work/chart.png" docs/report-chart.png
# 100 dpi: an A4 page is 827 x 1169 pixels; the receipt fills its upper part.
pdftoppm -png -r 100 -f 1 -l 1 -x 0 -y 0 -W 827 -H 420 -singlefile "$work/receipt.pdf" docs/receipt
ls -l docs/main-window.png docs/intake-dialog.png docs/confirm-print.png docs/report-chart.png docs/receipt.png
