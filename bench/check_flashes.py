#!/usr/bin/python3
"""Checks the brightness of a demo's frames: its beat flashes and its white.

Reads an export (any video ffmpeg decodes, taken at 25 frames a second) or a
recording (a folder of TGA frames, recorded at record_fps 25) and checks:

  - a flash, a run of frames whose mean brightness is at least 25% above the
    frame before the run, lasts 2 to 4 frames, and in each of its frames at
    least half the pixels stay below 240 in every channel;
  - no frame outside a flash has more than 30% of its pixels at 240 or above
    in every channel.

A run that stays brighter for more than 8 frames is a cut to a brighter
picture, not a flash, and is listed as such; a run of 1 or 5 to 8 frames is
listed as a brightening that is not a flash. Prints one line a flash and the
frames that break a rule; exits with status 1 when any does.

Needs NumPy and, for pictures, Pillow (Debian: python3-numpy, python3-pil,
hence Debian's own interpreter above); a video needs ffmpeg.

Usage: bench/check_flashes.py VIDEO-OR-FOLDER
"""
import glob
import os
import subprocess
import sys

import numpy as np

FPS = 25
WIDTH, HEIGHT = 320, 180  # frames are judged at this size: shares, not details
RISE = 1.25
WHITE = 240
WHITE_SHARE = 0.30
CUT = 8


def video_frames(path):
    done = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-vf",
                           "fps=%d,scale=%d:%d" % (FPS, WIDTH, HEIGHT), "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("check_flashes: ffmpeg could not decode %s" % path)
    raw = done.stdout
    size = WIDTH * HEIGHT * 3
    for k in range(len(raw) // size):
        yield np.frombuffer(raw, np.uint8, size, k * size).reshape(HEIGHT, WIDTH, 3)


def folder_frames(path):
    from PIL import Image
    for name in sorted(glob.glob(os.path.join(path, "*.tga"))):
        img = Image.open(name).convert("RGB").resize((WIDTH, HEIGHT), Image.BILINEAR)
        yield np.asarray(img)


def measure(frames):
    """Per frame: mean brightness, share of white pixels, share below 240."""
    means, white, below = [], [], []
    for f in frames:
        means.append(float(f.mean()))
        white.append(float(np.all(f >= WHITE, axis=2).mean()))
        below.append(float(np.all(f < WHITE, axis=2).mean()))
    return np.array(means), np.array(white), np.array(below)


def runs(means):
    """Brightenings: (first frame, length) of runs at least RISE times the
    frame before them; a run longer than CUT frames is cut off there."""
    found = []
    i = 1
    while i < len(means):
        base = means[i - 1]
        if means[i] >= RISE * max(base, 1.0):
            j = i
            while j < len(means) and means[j] >= RISE * max(base, 1.0) and j - i <= CUT:
                j += 1
            found.append((i, j - i))
            i = j
        else:
            i += 1
    return found


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    path = argv[1]
    frames = folder_frames(path) if os.path.isdir(path) else video_frames(path)
    means, white, below = measure(frames)
    if len(means) == 0:
        sys.exit("no frames in %s" % path)
    failures = 0
    in_flash = np.zeros(len(means), bool)
    flashes = 0
    for first, length in runs(means):
        t = first / FPS
        rise = means[first:first + length].min() / max(means[first - 1], 1.0) - 1.0
        if length > CUT:
            print("%6.2f s  cut to a brighter picture" % t)
            continue
        if not 2 <= length <= 4:
            print("%6.2f s  brighter for %d frame%s: not a flash" % (t, length,
                                                                   "" if length == 1 else "s"))
            continue
        flashes += 1
        in_flash[first:first + length] = True
        worst = below[first:first + length].min()
        ok = worst >= 0.5
        failures += not ok
        print("%6.2f s  flash, %d frames, mean +%.0f%%, at least %.0f%% of pixels below %d%s" %
              (t, length, 100 * rise, 100 * worst, WHITE, "" if ok else "  FAILS"))
    for k in np.nonzero((white > WHITE_SHARE) & ~in_flash)[0]:
        failures += 1
        print("%6.2f s  %.0f%% of pixels at %d or above  FAILS" % (k / FPS, 100 * white[k], WHITE))
    outside = white[~in_flash]
    print("%d frames, %d flashes; outside flashes at most %.1f%% of pixels at %d or above "
          "(frame at %.2f s); %d failure%s" %
          (len(means), flashes, 100 * outside.max(), WHITE, np.argmax(np.where(in_flash, -1, white)) / FPS,
           failures, "" if failures == 1 else "s"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
