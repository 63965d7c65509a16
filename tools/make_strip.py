#!/usr/bin/python3
"""Renews the strip of frames the README shows, docs/strip.png, from an
export of the default demo (`make strip` exports it first).

One frame from each part of the demo, at the times below, side by side in two
rows, each frame scaled to 320 x 180. The PNG is written with Pillow (Debian:
python3-pil, hence Debian's own interpreter above), the frames decoded by
ffmpeg. The README promises less than 1 MB under docs/; a strip that would
break it stops with a message and leaves the old one.

Usage: tools/make_strip.py EXPORT [output .png]
(default: docs/strip.png next to this script's parent folder)
"""
import os
import subprocess
import sys

from PIL import Image

# One moment a part: the title, the glass, the tunnel, the stage, the
# breakdown, the lightning, the climax and the climax a tone higher.
TIMES = [7.5, 13.0, 21.5, 27.0, 37.0, 45.2, 52.5, 60.0]
COLUMNS = 4
WIDTH, HEIGHT, GAP = 320, 180, 4
LIMIT = 1000 * 1000


def grab(video, seconds):
    done = subprocess.run(["ffmpeg", "-loglevel", "error", "-ss", "%.3f" % seconds, "-i", video,
                           "-frames:v", "1", "-vf", "scale=%d:%d" % (WIDTH, HEIGHT), "-f",
                           "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    raw = done.stdout
    if done.returncode != 0 or len(raw) != WIDTH * HEIGHT * 3:
        sys.exit("make_strip: no frame at %.1f s in %s" % (seconds, video))
    return Image.frombytes("RGB", (WIDTH, HEIGHT), raw)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-2])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = argv[2] if len(argv) > 2 else os.path.join(root, "docs", "strip.png")
    rows = (len(TIMES) + COLUMNS - 1) // COLUMNS
    strip = Image.new("RGB", (COLUMNS * WIDTH + (COLUMNS - 1) * GAP,
                              rows * HEIGHT + (rows - 1) * GAP))
    for k, seconds in enumerate(TIMES):
        strip.paste(grab(argv[1], seconds),
                    ((k % COLUMNS) * (WIDTH + GAP), (k // COLUMNS) * (HEIGHT + GAP)))
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    fresh = target + ".new"
    strip.save(fresh, "PNG", optimize=True)
    folder = os.path.dirname(os.path.abspath(target))
    others = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder)
                 if n.endswith(".png") and os.path.join(folder, n) != os.path.abspath(target))
    total = others + os.path.getsize(fresh)
    if total >= LIMIT:
        os.remove(fresh)
        sys.exit("make_strip: %s would hold %d bytes of PNG, more than 1 MB" % (folder, total))
    os.replace(fresh, target)
    print("%s: %d bytes (PNG files in %s: %d bytes)" % (target, os.path.getsize(target), folder,
                                                         total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
