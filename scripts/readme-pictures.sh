#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the before/after pair that the README shows: a photo-like picture drawn here by
# ImageMagick (a sky, a sun and a field), and the boot screen that `biostool convert
# --preview` draws of it. Usage: bash scripts/readme-pictures.sh [BIOSTOOL]
set -euo pipefail
cd "$(dirname "$0")/.."
biostool="${1:-build/default/biostool}"
im=convert-im6.q16
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

"$im" -size 320x240 gradient:'#2f5f9e'-'#f2cf9a' \
  \( -seed 24 -size 320x112 plasma:fractal -colorspace gray -blur 0x1 \
     +level-colors '#1f3a14','#b0a060' \) -gravity south -composite \
  \( -size 320x240 xc:none -fill '#fff4c8' -draw 'circle 240,72 240,90' -blur 0x4 \) \
  -composite -strip -quality 88 docs/photo.jpg
"$biostool" convert docs/photo.jpg "$scratch/logo.bmp" --quiet --placement a3 \
  --preview docs/photo-screen.png --force
