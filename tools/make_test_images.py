#!/usr/bin/env python3
"""Writes the small images that the texture tests load.

Every image is the same 3 x 2 grid of cells, so one table of expected colours
serves every file kind and depth:

    top row:     red,   green, blue
    bottom row:  white, black, (40, 120, 200)

TGA and BMP files use one pixel per cell and are written with the standard
library only (TGA through tools/tga.py); rows of three pixels exercise row
padding. JPEG files use 16 x 16 pixel cells (lossy coding blurs single
pixels) and are made by cjpeg from libjpeg-turbo (Debian: apt-get install
libjpeg-turbo-progs); without it the committed JPEG files are left as they
are.

Usage: tools/make_test_images.py [output folder]
(default: tests/fixtures/images next to this script's parent folder)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import tga as tga_file

COLOURS = [
    [(255, 0, 0), (0, 255, 0), (0, 0, 255)],
    [(255, 255, 255), (0, 0, 0), (40, 120, 200)],
]
ALPHAS = [[255, 200, 150], [100, 50, 0]]
GREYS = [[0, 60, 120], [180, 240, 255]]
WIDTH, HEIGHT = 3, 2
JPEG_CELL = 16


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def tga(pixels, depth, top_down):
    """pixels: rows top to bottom, each a list of byte strings in file order."""
    return tga_file.encode(WIDTH, HEIGHT, [b"".join(row) for row in pixels], depth,
                           grey=depth == 8, top_down=top_down)


def bmp(pixels, depth, palette=None, masks=None):
    """pixels: rows top to bottom in file byte order; written bottom-up."""
    row_size = (WIDTH * depth // 8 + 3) & ~3
    body = b""
    for row in reversed(pixels):
        data = b"".join(row)
        body += data + b"\0" * (row_size - len(data))
    colours = b""
    if palette is not None:
        colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    if masks is None:
        info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, depth, 0,
                           len(body), 2835, 2835,
                           len(palette) if palette else 0, 0)
    else:
        # BITMAPV4HEADER with BI_BITFIELDS: explicit masks, alpha included.
        info = struct.pack("<IiiHHIIiiII", 108, WIDTH, HEIGHT, 1, depth, 3,
                           len(body), 2835, 2835, 0, 0)
        info += struct.pack("<IIII", *masks)
        info += struct.pack("<I", 0x73524742)  # 'sRGB'
        info += b"\0" * 48
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    return header + info + colours + body


def rows(convert):
    return [[convert(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]


def bgr(x, y):
    r, g, b = COLOURS[y][x]
    return bytes((b, g, r))


def bgra(x, y):
    return bgr(x, y) + bytes((ALPHAS[y][x],))


def rgba(x, y):
    r, g, b = COLOURS[y][x]
    return bytes((r, g, b, ALPHAS[y][x]))


def grey(x, y):
    return bytes((GREYS[y][x],))


def make_jpegs(folder):
    cjpeg = shutil.which("cjpeg")
    if not cjpeg:
        print("cjpeg not found: JPEG files left as they are", file=sys.stderr)
        return
    w, h = WIDTH * JPEG_CELL, HEIGHT * JPEG_CELL
    rgb = bytearray()
    lum = bytearray()
    for py in range(h):
        for px in range(w):
            x, y = px // JPEG_CELL, py // JPEG_CELL
            rgb += bytes(COLOURS[y][x])
            lum.append(GREYS[y][x])
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "in.ppm")
        pgm = os.path.join(tmp, "in.pgm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))
        with open(pgm, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + bytes(lum))
        common = [cjpeg, "-quality", "100", "-optimize"]
        subprocess.run(common + ["-sample", "1x1", "-outfile",
                                 os.path.join(folder, "rgb.jpg"), ppm], check=True)
        subprocess.run(common + ["-grayscale", "-outfile",
                                 os.path.join(folder, "grey.jpg"), pgm], check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "tests", "fixtures", "images")
    os.makedirs(folder, exist_ok=True)

    write(folder, "rgb24.tga", tga(rows(bgr), 24, top_down=False))
    write(folder, "rgba32.tga", tga(rows(bgra), 32, top_down=True))
    write(folder, "grey8.tga", tga(rows(grey), 8, top_down=False))

    write(folder, "rgb24.bmp", bmp(rows(bgr), 24))
    write(folder, "rgba32.bmp", bmp(rows(bgra), 32))
    # Alpha and red in the other bytes than the usual BGRA order.
    write(folder, "rgba32_fields.bmp",
          bmp(rows(rgba), 32, masks=(0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)))
    palette = [c for row in COLOURS for c in row]
    write(folder, "pal8.bmp",
          bmp(rows(lambda x, y: bytes((y * WIDTH + x,))), 8, palette=palette))

    make_jpegs(folder)


if __name__ == "__main__":
    main()
