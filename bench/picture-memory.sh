#!/usr/bin/env bash
# A card showing one large picture: the peak resident memory of merrowby-card drawing an app
# whose card is that one picture (/usr/bin/time -v), beside the same card showing a 64 by 64 PNG.
# Pictures of 7000 by 7000 pixels: PNG, JPEG, GIF (plain and interlaced, and an animation of two
# frames), WebP (lossy, lossy with transparency, lossless, and an animation of two frames). Prints each picture's file size,
# the median peak over three runs and what it adds to the small picture's. Needs a built tree
# (scripts/build merrowby-card), python3, ImageMagick (convert), gifsicle and the webp tools;
# MERROWBY_CARD=<program> measures another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
card="${MERROWBY_CARD:-$top/build/tools/merrowby-card/merrowby-card}"
work="$top/build/bench-compare/picture-memory"
assets="$work/assets"
mkdir -p "$assets"
[ -x "$card" ] || { echo "picture-memory.sh: no $card (build merrowby-card first)" >&2; exit 1; }

# A photo-like picture: red rising to the right, green down the picture, blue at half (with
# alpha falling to the right when a fourth argument says so), written straight as a PNG
# (ImageMagick's default limits send a picture this large through its disk cache).
picture() {
    python3 - "$1" "$2" "$3" "${4-}" <<'PY'
import struct, sys, zlib
path, width, height, alpha = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "alpha"
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
channels = 4 if alpha else 3
row = bytearray(channels * width)
row[0::channels] = bytes(x * 255 // max(1, width - 1) for x in range(width))
row[2::channels] = bytes([128]) * width
if alpha:
    row[3::4] = bytes(255 - x * 255 // max(1, width - 1) for x in range(width))
packer = zlib.compressobj(6)
parts = []
for y in range(height):
    row[1::channels] = bytes([y * 255 // max(1, height - 1)]) * width
    parts.append(packer.compress(b'\0' + bytes(row)))
parts.append(packer.flush())
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n'
              + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6 if alpha else 2, 0, 0, 0))
              + chunk(b'IDAT', b''.join(parts)) + chunk(b'IEND', b''))
PY
}

if [ ! -f "$assets/.made" ]; then
    picture "$assets/small.png" 64 64
    picture "$assets/large.png" 7000 7000
    convert "$assets/large.png" -quality 85 "$assets/large.jpg"
    convert "$assets/large.png" +dither -remap netscape: "$assets/large.gif"
    convert "$assets/large.gif" -interlace GIF "$assets/interlaced.gif"
    convert "$assets/large.png" -negate +dither -remap netscape: "$assets/negated.gif"
    gifsicle --loopcount=forever --delay 50 "$assets/large.gif" "$assets/negated.gif" -o "$assets/moving.gif"
    cwebp -quiet "$assets/large.png" -o "$assets/large.webp"
    cwebp -quiet -lossless "$assets/large.png" -o "$assets/lossless.webp"
    picture "$assets/see-through.png" 7000 7000 alpha
    cwebp -quiet "$assets/see-through.png" -o "$assets/see-through.webp"
    convert -size 2000x1000 xc:red "$assets/red.png"
    cwebp -quiet -lossless "$assets/red.png" -o "$assets/red.webp"
    webpmux -frame "$assets/large.webp" +500 -frame "$assets/red.webp" +500+2000+3000+1+b -loop 0 \
        -o "$assets/moving.webp" >/dev/null
    touch "$assets/.made"
fi

# The peak resident memory (KiB) of the card showing assets/$1, the median of three runs.
peak() {
    printf '{"schema":"merrowby/v0","app":"picture","name":"Picture","permissions":[],"cards":[{"id":"main","layout":{"column":[{"image":"assets/%s"}]}}]}' \
        "$1" >"$work/app.json"
    for _ in 1 2 3; do
        /usr/bin/time -v "$card" "$work/app.json" -o "$work/card.png" 2>&1 >/dev/null |
            sed -n 's/.*Maximum resident set size (kbytes): *//p'
    done | sort -n | sed -n 2p
}

base=$(peak small.png)
printf '%-16s %10s %10s %10s\n' picture "file KB" "peak MB" "added MB"
printf '%-16s %10d %10.1f %10s\n' small.png $(($(stat -c %s "$assets/small.png") / 1024)) "$(echo "$base / 1024" | bc -l)" -
for name in large.png large.jpg large.gif interlaced.gif moving.gif large.webp see-through.webp lossless.webp \
    moving.webp; do
    kib=$(peak "$name")
    printf '%-16s %10d %10.1f %10.1f\n' "$name" $(($(stat -c %s "$assets/$name") / 1024)) \
        "$(echo "$kib / 1024" | bc -l)" "$(echo "($kib - $base) / 1024" | bc -l)"
done
