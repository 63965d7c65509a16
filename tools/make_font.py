#!/usr/bin/python3
"""Renders the debug font image, data/fonts/font.tga.

A 256 x 256 grid of 16 x 16 cells, 16 to a row, read from the top-left corner
row by row: cell k shows the character at position k of the player's glyph
map (strDebugFont in src/gl/font.cpp, repeated below), in ISO 8859-1. Glyphs
come from DejaVu Sans Mono (Debian: fonts-dejavu-core) and are drawn by
Pillow (Debian: python3-pil, hence Debian's own interpreter above).

The image is a 32-bit TGA: every pixel white, the glyph coverage in alpha.
The player draws text with additive blending weighted by alpha, so only the
glyphs show and the cells' background adds nothing. Each cell keeps a blank
border of one pixel, so that linear filtering at a cell's edge never picks up
its neighbour's ink.

All glyphs share one baseline and one size, chosen so that every printable
ASCII character fits; a character that is taller (the accented capitals) is
drawn smaller on the same baseline until it fits.

Usage: tools/make_font.py [output .tga]
(default: data/fonts/font.tga next to this script's parent folder)
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

import tga

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL = 16
GRID = 16
BORDER = 1
INNER = CELL - 2 * BORDER


def glyph_map():
    """The player's glyph map as bytes, cell order."""
    ascii_part = bytearray(range(0x20, 0x7F))
    ascii_part[63] = 0x2D  # a second minus where the underscore would be
    upper = bytes.fromhex(
        "20 43 AA 3C BA 2B 27 BA"
        "27 3E BF C0 C1 C2 41 41"
        "41 41 C7 C8 C9 45 45 CC"
        "CD 49 49 D1 D2 D3 4F 4F"
        "4F 30 D9 DA 55 55 DD 70"
        "62 E0 E1 61 61 61 61 61"
        "E7 E8 E9 65 65 EC ED 69"
        "69 F1 F2 F3 6F 6F 6F 6F"
        "F9 FA 75 75 FD 79 79 20")
    return bytes(ascii_part) + upper


def ink(font, ch):
    """Ink box of a character drawn with its baseline at y = 0."""
    return font.getbbox(ch, anchor="ls")


def fits(box, baseline):
    left, top, right, bottom = box
    return (right - left <= INNER and baseline + top >= BORDER
            and baseline + bottom <= CELL - BORDER)


def choose_size():
    """Largest size at which all of printable ASCII fits on one baseline."""
    for size in range(CELL, 4, -1):
        font = ImageFont.truetype(FONT, size)
        boxes = [ink(font, chr(c)) for c in range(0x21, 0x7F)]
        ascent = -min(b[1] for b in boxes)
        descent = max(b[3] for b in boxes)
        if max(b[2] - b[0] for b in boxes) <= INNER and ascent + descent <= INNER:
            return size, BORDER + ascent
    sys.exit("no font size fits the cells")


def render():
    size, baseline = choose_size()
    image = Image.new("L", (CELL * GRID, CELL * GRID), 0)
    draw = ImageDraw.Draw(image)
    for k, code in enumerate(glyph_map()):
        ch = bytes([code]).decode("latin-1")
        if ch.isspace():
            continue
        for glyph_size in range(size, 4, -1):
            font = ImageFont.truetype(FONT, glyph_size)
            box = ink(font, ch)
            if fits(box, baseline):
                break
        else:
            sys.exit("character 0x%02X does not fit a cell" % code)
        left, _, right, _ = box
        x = (k % GRID) * CELL + BORDER + (INNER - (right - left)) // 2 - left
        y = (k // GRID) * CELL + baseline
        draw.text((x, y), ch, font=font, fill=255, anchor="ls")
    return image


def write_tga(path, alpha):
    # 32 bits, every pixel white and the glyph in alpha, rows from the top
    width, height = alpha.size
    raw = alpha.tobytes()
    rows = [b"".join(bytes((255, 255, 255, a)) for a in raw[y * width:(y + 1) * width])
            for y in range(height)]
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tga.write(path, tga.encode(width, height, rows, depth=32))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "data", "fonts", "font.tga")
    write_tga(path, render())


if __name__ == "__main__":
    main()
