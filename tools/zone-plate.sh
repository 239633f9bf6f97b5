#!/usr/bin/env bash
# How much false detail the renderer's sampling makes: a zone plate (rings whose
# frequency rises from the centre to half a cycle a pixel at the edges) rendered
# with each sampling, against the plate area-reduced, both blurred by a Gaussian of
# 2 pixels so that only false low frequencies (aliasing) count; PSNR in dB, higher
# is better.
#   half size: the plate (1024 x 1024) rendered at 512 x 512 with coinciding nets;
#   warp shrink: the plate (1400 x 1200) at its own size, a net whose vertical curve
#     moves from 4/7 of the width to 2/7 and whose horizontal curve from half the
#     height to a quarter, so that the warp itself halves the bottom-left part
#     (compared there, 400 x 300 pixels).
# Usage: tools/zone-plate.sh [BUILD_DIR]   (default build/, with morphing-workstation)
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build}")/morphing-workstation"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'EOF'
import json, math

def plate(width, height, path):
    # cos(pi r^2 / w): the frequency r / w cycles a pixel reaches 1/2 at r = w / 2.
    w = min(width, height)
    rows = []
    for y in range(height):
        dy = y + 0.5 - height / 2
        row = bytearray()
        for x in range(width):
            dx = x + 0.5 - width / 2
            v = round(127.5 + 127.5 * math.cos(math.pi * (dx * dx + dy * dy) / w))
            row += bytes((v, v, v))
        rows.append(bytes(row))
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + b"".join(rows))

plate(1024, 1024, "half.ppm")
plate(1400, 1200, "shrink.ppm")

def net(picture, width, height, left, right):
    return {"format": "morphing-workstation net", "version": 1,
            "pictures": {side: {"path": picture, "width": width, "height": height}
                         for side in ("left", "right")},
            "nets": {"left": left, "right": right}}

def moved(curves):  # the right net lies on the right panel, 800 GL pixels on
    return {kind: [{"points": [[x + 800, y] for x, y in c["points"]]} for c in cs]
            for kind, cs in curves.items()}

# Coinciding nets: one vertical and one horizontal curve, the same on both sides.
same = {"vertical": [{"points": [[210.5, 505], [190.25, 300], [230.75, 95]]}],
        "horizontal": [{"points": [[45, 280.5], [225, 310.25], [405, 290.75]]}]}
json.dump(net("half.png", 1024, 1024, same, moved(same)), open("half.json", "w"))
# Straight curves: x 250 (4/7 of the panel) to 150 (2/7); y 300 (1/2) to 200 (1/4).
left = {"vertical": [{"points": [[250, 505], [250, 300], [250, 95]]}],
        "horizontal": [{"points": [[45, 300], [225, 300], [405, 300]]}]}
right = moved({"vertical": [{"points": [[150, 505], [150, 300], [150, 95]]}],
               "horizontal": [{"points": [[45, 200], [225, 200], [405, 200]]}]})
json.dump(net("shrink.png", 1400, 1200, left, right), open("shrink.json", "w"))
EOF
convert half.ppm half.png
convert shrink.ppm shrink.png

psnr() {  # $1 $2: two pictures of one size, blurred by 2 pixels first
    convert "$1" -gaussian-blur 0x2 a.png
    convert "$2" -gaussian-blur 0x2 b.png
    compare -metric PSNR a.png b.png null: 2>&1 || true
}

convert half.png -scale 50% half-reference.png
# The bottom-left 800 x 600 of the plate, halved: what the warp should make of it.
convert shrink.png -gravity southwest -crop 800x600+0+0 +repage -scale 50% shrink-reference.png
for sampling in nearest area; do
    "$program" render half.json --out "half-$sampling" --size 512x512 --frames 2 \
        --quality 1 --sampling "$sampling" >/dev/null
    "$program" render shrink.json --out "shrink-$sampling" --frames 2 --view left \
        --quality 1 --sampling "$sampling" >/dev/null
    convert "shrink-$sampling/frame_1.png" -gravity southwest -crop 400x300+0+0 +repage \
        "shrink-$sampling.png"
    echo "$sampling: half size $(psnr "half-$sampling/frame_0.png" half-reference.png) dB," \
         "warp shrink $(psnr "shrink-$sampling.png" shrink-reference.png) dB"
done
