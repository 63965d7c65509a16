#!/bin/bash
# Peak memory of one large picture: an 8192x8192 RLE8 BMP of one colour
# (1,080 bytes) named by six genBackground sections, through `--check` and a
# short play (demo_end 0.2, nothing recorded). The file cache decodes it once;
# the reference is the picture's own size: 192 MB as 24-bit pixels, 256 MB as
# the driver stores it (4 bytes a texel) and 341 MB with its mipmaps.
# Usage: bench/picture_memory.sh [PLAYER]
set -e
. "$(dirname "$0")/common.sh"
PLAYER=$(realpath "${1:-$BUILD/demoplayer}")
dir=$(mktemp -d /tmp/picture-memory-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"
python3 - "$dir/big.bmp" <<'PY'
import struct, sys
side = 8192
palette = bytes([160, 80, 40, 0]) + bytes(255 * 4)
pixels = b"\x00\x01"  # end of bitmap: every pixel keeps index 0
start = 14 + 40 + len(palette)
info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
head = b"BM" + struct.pack("<IHHI", start + len(pixels), 0, 0, start)
open(sys.argv[1], "wb").write(head + info + palette + pixels)
PY
{
    printf 'demo_name Big\ngl_width 640\ngl_height 512\ndemo_end 0.2\nsound 0\n\n'
    printf '[loading]\nstart 0\nlayer 0\nparam 1 0.55 0.1 1\n'
    printf 'string data/images/loading_back.tga\nstring data/images/loading_front.tga\n'
    for layer in 1 2 3 4 5 6; do
        printf '\n[genBackground]\nstart 0\nend 1\nlayer %d\nparam 1 1  2 1  7 0 0\nstring big.bmp\n' $layer
    done
} >"$dir/script.txt"
echo "== One 8192x8192 picture used six times: peak resident (24-bit pixels 192 MB," \
    "driver's texture with mipmaps 341 MB) =="
for mode in --check play; do
    args=(script.txt)
    [ $mode = --check ] && args=(--check script.txt)
    (cd "$dir" && /usr/bin/time -v "$PLAYER" "${args[@]}" >/dev/null 2>"$dir/time.txt") ||
        { cat "$dir/time.txt" >&2; exit 1; }
    kb=$(awk -F: '/Maximum resident/ { print $2 }' "$dir/time.txt")
    printf '%-8s %6.0f MB   %s %s  (in the folder of big.bmp and script.txt)\n' "$mode" "$(echo "$kb / 1024" | bc -l)" \
        "$PLAYER" "${args[*]}"
done
