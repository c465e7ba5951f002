#!/usr/bin/env bash
# Renders the program's icon, quillmark.svg, into the PNG sizes that desktops look up in the hicolor
# theme. Needs rsvg-convert (Debian package librsvg2-bin); run it again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quillmark.svg -o "quillmark-$size.png"
done
