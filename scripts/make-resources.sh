#!/usr/bin/env bash
# Makes the shipped resources that are not text: the program icon (resources/icon.ico,
# with ImageMagick: an indigo hexagon with a cyan "T"), the default report template of
# the export tasks (resources/THKQTD.xlsm, scripts/make_export_template.py) and the
# default offer template (resources/Offer.xlsm, scripts/make_offer_template.py), both
# with Debian's openpyxl. The results are committed; run again only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
convert -size 256x256 xc:none \
  -fill '#4f46e5' -stroke '#22d3ee' -strokewidth 10 \
  -draw "polygon 128,12 228,70 228,186 128,244 28,186 28,70" \
  -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 150 -gravity center -annotate +0+6 'T' \
  "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,64,48,32,16 resources/icon.ico
rm -rf "$tmp"
/usr/bin/python3 scripts/make_export_template.py resources/THKQTD.xlsm
/usr/bin/python3 scripts/make_offer_template.py resources/Offer.xlsm
