#!/bin/sh
# Draws the program icon (a "Z9" badge over a welding bead with a spark) at 16 and 32 pixels
# into resources/icons/. Run by hand when the design changes; the PNGs are committed.
# Needs ImageMagick's `convert`. The letters are drawn as strokes, not set in a font, so the
# result does not depend on the fonts installed; each size is drawn on its own pixel grid so
# that the 16-pixel icon stays sharp.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/resources/icons"
mkdir -p "$out"

badge='#1f4e79'  # steel blue
letter='#ffffff'
bead='#f28c28'   # the glowing weld bead
spark='#ffd84d'

# draw SIZE FILE DRAW-PRIMITIVES...
draw() {
    size=$1
    file=$2
    shift 2
    convert -size "${size}x${size}" xc:none -stroke none "$@" \
        -define png:color-type=6 -strip "PNG32:$out/$file"
}

# The letters are seven-segment style bars, the Z's diagonal a parallelogram.
draw 32 z9tool-32.png \
    -fill "$badge" -draw "roundrectangle 1,1 30,30 6,6" \
    -fill "$letter" \
    -draw "rectangle 5,6 14,8" -draw "rectangle 5,19 14,21" -draw "polygon 11.5,8.5 14.5,8.5 8.5,18.5 5.5,18.5" \
    -draw "rectangle 17,6 26,8" -draw "rectangle 17,6 19,14" -draw "rectangle 17,12 26,14" \
    -draw "rectangle 24,6 26,21" -draw "rectangle 17,19 26,21" \
    -fill "$bead" -draw "roundrectangle 4,24 25,27 1.5,1.5" \
    -fill "$spark" -draw "circle 26.5,25.5 28,25.5" \
    -stroke "$spark" -strokewidth 1 -draw "line 28,22 30,20" -draw "line 29,24 30.5,23.5"

draw 16 z9tool-16.png \
    -fill "$badge" -draw "roundrectangle 0,0 15,15 3,3" \
    +antialias -fill "$letter" \
    -draw "rectangle 2,3 6,4" -draw "rectangle 2,9 6,10" \
    -draw "rectangle 5,5 6,5" -draw "rectangle 4,6 5,6" -draw "rectangle 3,7 4,7" -draw "rectangle 2,8 3,8" \
    -draw "rectangle 9,3 13,4" -draw "rectangle 9,3 10,7" -draw "rectangle 9,6 13,7" \
    -draw "rectangle 12,3 13,10" -draw "rectangle 9,9 13,10" \
    -fill "$bead" -draw "rectangle 2,12 12,13" \
    -fill "$spark" -draw "rectangle 13,12 13,13" -draw "point 14,11"

# The Windows program's icon (its resource, the installer's and the file types') holds both.
convert "$out/z9tool-16.png" "$out/z9tool-32.png" "$out/z9tool.ico"
