#!/usr/bin/env python3
"""Writes the time-coded music track that the sound tests play.

The track is a mono sine whose pitch tells the time: during the 100 ms
segment k (k = 0, 1, 2, ...) it sounds at 300 + 20 k Hz, with the phase
running on across the steps so that no click blurs them. A test that hears
the mixer's output reads the segment from the pitch and the exact time from
where the next step falls. 14 seconds long (140 segments, up to 3080 Hz),
44100 Hz, encoded to Ogg Vorbis by oggenc (Debian: vorbis-tools) with a fixed
serial number so that the output does not change from run to run.

Usage: tools/make_timecode_track.py [output .ogg]
(default: tests/fixtures/sound/timecode.ogg next to this script's parent folder)
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
SEGMENT = 0.1
SEGMENTS = 140
BASE_HZ = 300.0
STEP_HZ = 20.0
AMPLITUDE = 0.5


def samples():
    per_segment = int(RATE * SEGMENT)
    phase = 0.0
    out = bytearray()
    for k in range(SEGMENTS):
        step = 2.0 * math.pi * (BASE_HZ + STEP_HZ * k) / RATE
        for _ in range(per_segment):
            out += struct.pack("<h", int(round(32767 * AMPLITUDE * math.sin(phase))))
            phase = (phase + step) % (2.0 * math.pi)
    return bytes(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "fixtures", "sound", "timecode.ogg")
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "timecode.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(samples())
        subprocess.run(["oggenc", "-Q", "-q", "4", "-s", "1", "-o", target, wav], check=True)


if __name__ == "__main__":
    main()
