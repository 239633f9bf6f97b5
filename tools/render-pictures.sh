#!/usr/bin/env bash
# Makes the README's pictures of the renderer: docs/render-strip.png, five frames of
# the demo net over the faces drawn at four times their size (IMAGES/faces-4x.json),
# rendered at the pictures' own 1288 x 1440 pixels at t = 0, 0.25, 0.5, 0.75 and 1
# with area sampling: above, each frame shrunk to a quarter; below, the left eye of
# each at full size. And docs/render-crop.png: the middle frame's left eye at 200 %,
# rendered with --sampling nearest (left) and area (right), each pixel a 2 x 2 block.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target morphing-workstation
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
build/morphing-workstation render IMAGES/faces-4x.json --out "$frames" --frames 5 --force \
    --sampling area
convert "$frames"/frame_?.png -resize 25% +append "$frames/small.png"
convert "$frames"/frame_?.png -crop 322x180+330+520 +repage +append "$frames/eyes.png"
convert "$frames/small.png" "$frames/eyes.png" -append +repage docs/render-strip.png
echo "wrote docs/render-strip.png"
mkdir "$frames/nearest"
build/morphing-workstation render IMAGES/faces-4x.json --out "$frames/nearest" --frames 5 \
    --force --sampling nearest
for s in nearest area; do
    frame="$frames/frame_2.png"
    [ "$s" = nearest ] && frame="$frames/nearest/frame_2.png"
    convert "$frame" -crop 200x130+390+545 +repage -filter point -resize 200% \
        -gravity north -background white -splice 0x22 -font DejaVu-Sans -pointsize 16 \
        -annotate +0+3 "$s" \
        "$frames/crop-$s.png"
done
convert "$frames/crop-nearest.png" "$frames/crop-area.png" -background white -splice 8x0 \
    +append -chop 8x0 +repage docs/render-crop.png
echo "wrote docs/render-crop.png"
