#!/usr/bin/env python3
"""Writes the images of the demo's loading screen.

Both are the same 256 x 256 scene, a horizon under a night sky with a
perspective grid on the ground and a striped sun:

    loading_back.tga   the scene unlit: dim sky, faint grid, the sun a shadow
    loading_front.tga  the scene lit: glowing sun, bright neon grid

The loading screen draws the first and fades the second in over it as loading
progresses, so the scene lights up until everything is loaded. No alpha
channel, so the fade follows the progress. Run-length encoded 24-bit TGA
(tools/tga.py), written with the standard library only.

Usage: tools/make_demo_images.py [output folder]
(default: data/images next to this script's parent folder)
"""
import math
import os
import sys

import tga as tga_file

SIZE = 256
HORIZON = 0.42          # height of the horizon, from the bottom
SUN_CENTRE = (0.5, 0.58)
SUN_RADIUS = 0.22
STAR_COUNT = 90


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def stars():
    """Fixed pseudo-random star positions in the sky (a small LCG)."""
    state = 12345
    points = {}
    for _ in range(STAR_COUNT):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        x = state % SIZE
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        y = state % int(SIZE * (1 - HORIZON) - 4)
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        points[(x, y)] = 0.4 + (state % 60) / 100.0
    return points


def grid_strength(u, v):
    """How much of a grid line lies at ground point (u, v); v is 0 at the
    horizon and 1 at the bottom of the picture."""
    depth = 1.0 / (v + 0.08)                 # distance into the picture
    across = (u - 0.5) * depth * 2.5         # lines converge on the centre
    along = depth * 1.5
    width_across = 0.04 * depth
    width_along = 0.05 * depth
    d_across = abs(across - round(across))
    d_along = abs(along - round(along))
    line = max(0.0, 1.0 - d_across / width_across), max(0.0, 1.0 - d_along / width_along)
    return min(1.0, max(line))


def pixel(x, y, lit, star_map):
    """Colour of pixel (x, y), y from the top, as floats 0 to 1."""
    u = (x + 0.5) / SIZE
    h = 1.0 - (y + 0.5) / SIZE             # height from the bottom
    if h >= HORIZON:
        t = (h - HORIZON) / (1.0 - HORIZON)
        low = (0.55, 0.18, 0.45) if lit else (0.16, 0.06, 0.18)
        high = (0.05, 0.04, 0.20) if lit else (0.02, 0.02, 0.08)
        colour = mix(low, high, math.sqrt(t))
        star = star_map.get((x, y))
        if star:
            colour = mix(colour, (1.0, 1.0, 0.9), star * (1.0 if lit else 0.5))
        dx = u - SUN_CENTRE[0]
        dy = (h - SUN_CENTRE[1]) * 1.0
        r = math.hypot(dx, dy) / SUN_RADIUS
        if r < 1.0:
            # Stripes cut the lower half of the sun, thicker towards the bottom.
            below = (SUN_CENTRE[1] - h) / SUN_RADIUS
            stripe = below > 0 and math.sin(below * 28.0) > 0.6 - below * 0.8
            if not stripe:
                sun = mix((1.0, 0.95, 0.35), (1.0, 0.25, 0.45), (1 - dy / SUN_RADIUS) / 2)
                colour = sun if lit else mix(colour, (0.25, 0.10, 0.20), 0.8)
        elif lit and r < 1.6:
            colour = mix(colour, (1.0, 0.4, 0.5), 0.35 * (1.6 - r) / 0.6)
        return colour
    v = (HORIZON - h) / HORIZON
    ground = mix((0.10, 0.02, 0.14), (0.02, 0.01, 0.04), v) if lit else (0.02, 0.01, 0.04)
    line = grid_strength(u, v)
    neon = (0.2, 0.95, 1.0) if lit else (0.08, 0.22, 0.28)
    return mix(ground, neon, line)


def tga(lit):
    star_map = stars()
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            r, g, b = (min(255, max(0, round(c * 255))) for c in pixel(x, y, lit, star_map))
            row += bytes((b, g, r))
        rows.append(bytes(row))
    return tga_file.encode(SIZE, SIZE, rows, rle=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "images")
    os.makedirs(folder, exist_ok=True)
    for name, lit in (("loading_back.tga", False), ("loading_front.tga", True)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(tga(lit))


if __name__ == "__main__":
    main()
