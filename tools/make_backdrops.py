#!/usr/bin/python3
"""Paints the default demo's backdrops and particle sprites into data/show/.

Backdrops are JPEG pictures of 512 x 256 pixels, painted for a 16:9 screen
(the player stretches a background over the whole render area, which is
shown at 16:9), from value noise, gradients and stars:

    nebula.jpg    violet and blue gas clouds with stars: the opening
    tunnel.jpg    a cyan glow at the centre fading into deep blue: the matrices
    dusk.jpg      a neon horizon with a perspective grid: the models
    storm.jpg     dark teal storm clouds: the rays
    stars.jpg     sparse stars on black, 256 x 256: the turning star boxes

Sprites are small 24-bit TGA pictures on black, for additive blending (black
adds nothing, so their squares never show):

    flare.tga     64 x 64 soft round glow with a hot core: every particle
    ring.tga      128 x 128 thin glowing ring: the image tunnel and the halo

Everything is drawn by Pillow (Debian: python3-pil, hence Debian's own
interpreter above) from a fixed random seed, so a run always writes the same
pictures.

Usage: tools/make_backdrops.py [output folder]
(default: data/show next to this script's parent folder)
"""
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import tga

W, H = 512, 288          # painted at 16:9 ...
OUT_W, OUT_H = 512, 256  # ... stored at a power of two


def noise(seed, size, octaves=5, base=4):
    """Fractal value noise, a greyscale picture from 0 to 255."""
    rng = random.Random(seed)
    w, h = size
    acc = None
    weight = 0.5
    total = 0.0
    for k in range(octaves):
        cells = base * (2 ** k)
        small = Image.new("L", (cells + 1, max(2, cells * h // w) + 1))
        small.putdata([rng.randrange(256) for _ in range(small.width * small.height)])
        layer = small.resize((w, h), Image.BICUBIC)
        if acc is None:
            acc = layer
            total = 1.0
        else:
            # a running weighted mean: each octave weighs half the one before
            total += weight
            acc = Image.blend(acc, layer, weight / total)
            weight *= 0.5
    return stretch(acc)


def stretch(img):
    """Spreads a greyscale picture over the full range 0 to 255."""
    lo, hi = img.getextrema()
    span = max(1, hi - lo)
    return img.point(lambda v: (v - lo) * 255 // span)


def ramp(img, stops):
    """Colours a greyscale picture through a list of (level, (r, g, b)) stops."""
    table = []
    for channel in range(3):
        for v in range(256):
            for (l0, c0), (l1, c1) in zip(stops, stops[1:]):
                if l0 <= v <= l1:
                    t = (v - l0) / max(1, l1 - l0)
                    table.append(int(c0[channel] + (c1[channel] - c0[channel]) * t))
                    break
    return Image.merge("RGB", (img, img, img)).point(table)


def radial(size, centre, radius, inner, outer, power=1.0):
    """A radial gradient from inner (at centre) to outer (at radius and beyond)."""
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    cx, cy = centre
    for y in range(h):
        for x in range(w):
            t = min(1.0, math.hypot(x - cx, y - cy) / radius) ** power
            px[x, y] = tuple(int(a + (b - a) * t) for a, b in zip(inner, outer))
    return img


def add_stars(img, seed, count, glow=0):
    """Scatters stars over a picture; a few of them get a soft glow."""
    rng = random.Random(seed)
    layer = Image.new("RGB", img.size)
    draw = ImageDraw.Draw(layer)
    for _ in range(count):
        x, y = rng.randrange(img.width), rng.randrange(img.height)
        b = rng.randrange(90, 256)
        tint = rng.choice(((255, 255, 255), (200, 220, 255), (255, 230, 200)))
        draw.point((x, y), fill=tuple(c * b // 255 for c in tint))
    if glow:
        halo = Image.new("RGB", img.size)
        hd = ImageDraw.Draw(halo)
        for _ in range(glow):
            x, y = rng.randrange(img.width), rng.randrange(img.height)
            hd.ellipse((x - 3, y - 3, x + 3, y + 3), fill=(255, 255, 255))
            draw.point((x, y), fill=(255, 255, 255))
        layer = ImageChops.add(layer, halo.filter(ImageFilter.GaussianBlur(2)))
    return ImageChops.add(img, layer)


def vignette(img, strength=0.75):
    mask = radial(img.size, (img.width / 2, img.height / 2), math.hypot(img.width, img.height) / 2,
                  (255, 255, 255), tuple([int(255 * (1 - strength))] * 3), 2.0)
    return ImageChops.multiply(img, mask)


def nebula():
    gas = noise(11, (W, H), 6, 3)
    detail = noise(12, (W, H), 5, 6)
    gas = ImageChops.multiply(gas, stretch(Image.blend(gas, detail, 0.4)))
    img = ramp(gas, [(0, (2, 2, 10)), (70, (18, 8, 48)), (150, (90, 25, 120)),
                     (210, (40, 110, 190)), (255, (230, 200, 255))])
    return vignette(add_stars(img, 13, 500, 25), 0.6)


def tunnel():
    img = radial((W, H), (W / 2, H / 2), 300, (150, 255, 255), (4, 6, 30), 0.45)
    swirl = ramp(noise(21, (W, H), 5, 4), [(0, (0, 0, 0)), (160, (0, 10, 30)), (255, (40, 20, 90))])
    return add_stars(ImageChops.add(img, swirl), 22, 200)


def dusk():
    img = Image.new("RGB", (W, H))
    px = img.load()
    horizon = int(H * 0.58)
    for y in range(H):
        for x in range(W):
            if y < horizon:
                t = y / horizon
                sky = (int(10 + 200 * t ** 2.5), int(6 + 40 * t ** 2), int(40 + 90 * t))
                px[x, y] = sky
            else:
                v = (y - horizon) / (H - horizon)          # 0 at the horizon
                depth = 1.0 / (v + 0.06)
                across = (x / W - 0.5) * depth * 3.0
                along = depth * 1.2
                line = max(0.0, 1 - abs(across - round(across)) / (0.05 * depth),
                           1 - abs(along - round(along)) / (0.06 * depth))
                line = min(1.0, line) * min(1.0, v * 6)
                ground = (int(30 * (1 - v)), 4, int(40 * (1 - v) + 10))
                neon = (255, 60, 200)
                px[x, y] = tuple(int(g + (n - g) * line) for g, n in zip(ground, neon))
    # a striped sun sinking behind the horizon
    sun = Image.new("L", (W, H))
    sd = ImageDraw.Draw(sun)
    cx, cy, r = W / 2, horizon - 10, 70
    sd.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    for k in range(6):
        y0 = cy + 8 + k * 11
        sd.rectangle((0, y0, W, y0 + 2 + k), fill=0)
    sd.rectangle((0, horizon, W, H), fill=0)
    glow = radial((W, H), (cx, cy), 170, (255, 120, 80), (0, 0, 0), 1.4)
    img = ImageChops.add(img, ImageChops.multiply(glow, Image.new("RGB", (W, H), (150, 150, 150))))
    sunny = ramp(Image.linear_gradient("L").resize((W, H)),
                 [(0, (255, 230, 90)), (255, (255, 40, 140))])
    img.paste(sunny, (0, 0), sun)
    img = ImageChops.add(img, ImageChops.multiply(add_stars(Image.new("RGB", (W, H)), 31, 160),
                                                  Image.new("RGB", (W, H), (255, 255, 255))))
    return img


def storm():
    clouds = noise(41, (W, H), 6, 3)
    streak = noise(42, (W, H // 4), 4, 8).resize((W, H), Image.BICUBIC)
    clouds = stretch(Image.blend(clouds, streak, 0.3))
    img = ramp(clouds, [(0, (1, 4, 8)), (110, (6, 30, 40)), (190, (20, 80, 100)),
                        (245, (120, 200, 220)), (255, (220, 250, 255))])
    return vignette(img, 0.7)


def star_box():
    return add_stars(Image.new("RGB", (256, 256)), 51, 260, 14)


def flare():
    size = 64
    img = Image.new("RGB", (size, size))
    px = img.load()
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - c, y - c) / c
            glow = max(0.0, 1 - r) ** 2.2
            core = math.exp(-(r / 0.18) ** 2)
            v = min(1.0, 0.75 * glow + core)
            px[x, y] = (int(255 * v), int(255 * v), int(255 * v))
    return img


def ring():
    size = 128
    img = Image.new("RGB", (size, size))
    px = img.load()
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - c, y - c) / c
            band = math.exp(-((r - 0.82) / 0.05) ** 2) + 0.35 * math.exp(-((r - 0.82) / 0.14) ** 2)
            v = min(1.0, band) * (1.0 if r < 1.0 else 0.0)
            px[x, y] = (int(255 * v), int(255 * v), int(255 * v))
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "show")
    os.makedirs(folder, exist_ok=True)
    for name, paint in (("nebula.jpg", nebula), ("tunnel.jpg", tunnel), ("dusk.jpg", dusk),
                        ("storm.jpg", storm)):
        paint().resize((OUT_W, OUT_H), Image.LANCZOS).save(os.path.join(folder, name), quality=88)
    star_box().save(os.path.join(folder, "stars.jpg"), quality=90)
    tga.save_image(flare(), os.path.join(folder, "flare.tga"))
    tga.save_image(ring(), os.path.join(folder, "ring.tga"))


if __name__ == "__main__":
    main()
