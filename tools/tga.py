"""The one TGA writer of the asset generators.

Every generator that writes a TGA picture goes through `encode` (pixel rows
it has built itself) or `save_image` (a Pillow picture), so the header, the
row order and the run-length packing live in one place.

Rows are handed over top to bottom, each a bytes object of pixels in file
order (blue, green, red and alpha for true colour; one byte for grey). The
file stores them from the top (descriptor bit 5) or, with top_down=False,
from the bottom, as most TGA writers do; readers of either kind show both
upright.

Standard library only, so generators without Pillow can import it.
"""
import struct

TRUE_COLOUR = 2
GREY = 3
RLE = 8  # added to the image type: run-length encoded

# The TGA 2.0 footer (no extension or developer area) that Pillow writes;
# kept for the pictures first written through Pillow, so their bytes stay.
FOOTER = b"\0" * 8 + b"TRUEVISION-XFILE." + b"\0"


def header(width, height, depth, image_type, top_down):
    alpha_bits = 8 if depth == 32 else 0
    descriptor = alpha_bits | (0x20 if top_down else 0)
    return struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, width, height, depth,
                       descriptor)


def rle_row(row, size):
    """Run-length packets for one row of `size`-byte pixels: runs of two or
    more equal pixels become run packets, the rest raw packets, at most 128
    pixels a packet."""
    pixels = [row[i:i + size] for i in range(0, len(row), size)]
    out = bytearray()
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1:
            out.append(0x80 | (run - 1))
            out += pixels[i]
            i += run
            continue
        start = i
        while i < len(pixels) and i - start < 128 and (i + 1 >= len(pixels) or
                                                       pixels[i + 1] != pixels[i]):
            i += 1
        out.append(i - start - 1)
        for p in pixels[start:i]:
            out += p
    return bytes(out)


def encode(width, height, rows, depth=24, grey=False, top_down=True, rle=False, footer=False):
    """The bytes of a TGA file: `rows` top to bottom in file pixel order."""
    if len(rows) != height or any(len(r) != width * depth // 8 for r in rows):
        raise ValueError("TGA rows do not match %d x %d at %d bits" % (width, height, depth))
    image_type = (GREY if grey else TRUE_COLOUR) + (RLE if rle else 0)
    ordered = rows if top_down else list(reversed(rows))
    if rle:
        body = b"".join(rle_row(r, depth // 8) for r in ordered)
    else:
        body = b"".join(ordered)
    return header(width, height, depth, image_type, top_down) + body + (FOOTER if footer else b"")


def encode_pixels(width, height, pixel, **options):
    """Like `encode` from pixel(x, y) -> (r, g, b) floats or ints, y from the
    top, rounded and held to 0..255."""
    def byte(v):
        return max(0, min(255, int(round(v))))

    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((byte(b), byte(g), byte(r)))
        rows.append(bytes(row))
    return encode(width, height, rows, **options)


def image_rows(img):
    """A Pillow picture's rows in TGA pixel order (BGR, BGRA or grey)."""
    if img.mode == "RGBA":
        raw, depth = img.tobytes("raw", "BGRA"), 32
    elif img.mode == "L":
        raw, depth = img.tobytes(), 8
    else:
        raw, depth = img.convert("RGB").tobytes("raw", "BGR"), 24
    stride = img.width * depth // 8
    return [raw[y * stride:(y + 1) * stride] for y in range(img.height)], depth


def save_image(img, path):
    """A Pillow picture as a run-length encoded TGA stored from the top, the
    simplest to read for any loader."""
    rows, depth = image_rows(img)
    write(path, encode(img.width, img.height, rows, depth, grey=img.mode == "L", rle=True,
                       footer=True))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
