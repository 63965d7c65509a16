#!/usr/bin/python3
"""Draws the default demo's title and end credits into data/show/.

    title.tga        512 x 128: the word DRAVEK in glowing, graded letters on
                     black, for additive blending (the 3D image of the opening)
    title_dots.tga   the same picture at 256 x 64: every bright pixel becomes
                     one particle of the particle picture that gathers into
                     the title
    credits.jpg      512 x 256, painted for a 16:9 screen: the end credits
                     over a dim horizon, the picture the demo fades out on

Letters come from DejaVu Sans (Debian: fonts-dejavu-core), drawn by Pillow
(Debian: python3-pil, hence Debian's own interpreter above). The credits'
backdrop is data/show/dusk.jpg, so run tools/make_backdrops.py first.

Usage: tools/make_titles.py [output folder]
(default: data/show next to this script's parent folder)
"""
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageEnhance, ImageFilter, ImageFont

import tga

FONTS = "/usr/share/fonts/truetype/dejavu/"
BOLD = FONTS + "DejaVuSans-Bold.ttf"
LIGHT = FONTS + "DejaVuSans-ExtraLight.ttf"
PLAIN = FONTS + "DejaVuSans.ttf"


def spaced_text(draw, centre_x, y, text, font, spacing, fill):
    """Draws text centred on centre_x with extra room between letters."""
    widths = [draw.textlength(ch, font=font) for ch in text]
    total = sum(widths) + spacing * (len(text) - 1)
    x = centre_x - total / 2
    for ch, w in zip(text, widths):
        draw.text((x, y), ch, font=font, fill=fill)
        x += w + spacing


def gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        draw.line((0, y, w, y), fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def title(size):
    """The word in graded letters, a thin bright rim and a wide soft glow."""
    w, h = size
    scale = w / 512
    font = ImageFont.truetype(BOLD, int(84 * scale))
    mask = Image.new("L", size)
    spaced_text(ImageDraw.Draw(mask), w / 2, int(12 * scale), "DRAVEK", font, int(12 * scale), 255)
    fill = gradient(size, (255, 236, 120), (240, 30, 150))
    letters = Image.new("RGB", size)
    letters.paste(fill, (0, 0), mask)
    rim = mask.filter(ImageFilter.FIND_EDGES).filter(ImageFilter.GaussianBlur(0.6 * scale))
    rim = ImageChops.multiply(Image.merge("RGB", (rim, rim, rim)),
                              Image.new("RGB", size, (255, 200, 230)))
    # the glow lies around the letters, not over them, so the grading shows
    glow = ImageChops.subtract(mask.filter(ImageFilter.GaussianBlur(7 * scale)), mask)
    glow = ImageChops.multiply(Image.merge("RGB", (glow, glow, glow)),
                               Image.new("RGB", size, (90, 160, 255)))
    return ImageChops.add(ImageChops.add(letters, glow), rim)


def credits(backdrop_path):
    """Credits at 512 x 288 (16:9) over the dimmed horizon, stored at 512 x 256."""
    w, h = 512, 288
    back = Image.open(backdrop_path).convert("RGB").resize((w, h), Image.BICUBIC)
    back = ImageEnhance.Brightness(back).enhance(0.45)
    img = back.copy()
    logo = title((256, 64))
    img = ImageChops.add(img, Image.new("RGB", (w, h)))
    img.paste(ImageChops.add(img.crop((128, 18, 384, 82)), logo), (128, 18))

    text = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(text)
    head = ImageFont.truetype(PLAIN, 13)
    body = ImageFont.truetype(LIGHT, 15)
    lines = [
        (head, "a real-time demo", (255, 200, 240), 92),
        (body, "code  \u00b7  models  \u00b7  pictures  \u00b7  music", (200, 235, 255), 124),
        (body, "all made by our own tools", (200, 235, 255), 144),
        (head, "thanks for watching", (255, 230, 150), 236),
    ]
    for font, line, colour, y in lines:
        tw = draw.textlength(line, font=font)
        draw.text(((w - tw) / 2, y), line, font=font, fill=colour)
    shadow = text.filter(ImageFilter.GaussianBlur(3))
    img = ImageChops.subtract(img, ImageChops.multiply(shadow, Image.new("RGB", (w, h), (255,) * 3)))
    img = ImageChops.add(img, text)
    return img.resize((512, 256), Image.LANCZOS)



def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "show")
    os.makedirs(folder, exist_ok=True)
    tga.save_image(title((512, 128)), os.path.join(folder, "title.tga"))
    tga.save_image(title((256, 64)), os.path.join(folder, "title_dots.tga"))
    credits(os.path.join(folder, "dusk.jpg")).save(os.path.join(folder, "credits.jpg"), quality=90)


if __name__ == "__main__":
    main()
