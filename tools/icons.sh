#!/usr/bin/env bash
# Renders the PNG icons from the hand-drawn SVG (rsvg-convert, package librsvg2-bin). The PNGs are
# kept in the tree; run this after changing the SVG and commit the result.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.orlakt.Orlakt.svg -o "org.orlakt.Orlakt-$size.png"
done
