#!/usr/bin/env python3
"""Writes the time-coded music tracks that the sound tests play.

The track is a mono sine whose pitch tells the time: during the 100 ms
segment k (k = 0, 1, 2, ...) it sounds at 300 + 20 k Hz, with the phase
running on across the steps so that no click blurs them. A test that hears
the mixer's output reads the segment from the pitch and the exact time from
where the next step falls.

The format follows the output's extension:
  .ogg   Ogg Vorbis by oggenc (Debian: vorbis-tools), fixed serial number
  .wav   16-bit PCM written here
  .flac  FLAC by flac (Debian: flac)
  .mp3   MP3 by lame (Debian: lame), constant 128 kbit/s, with its delay tag
  .opus  Ogg Opus by ffmpeg (Debian: ffmpeg), 64 kbit/s, bit-exact output

Usage: tools/make_timecode_track.py [output [seconds [rate]]]
(default: tests/fixtures/sound/timecode.ogg, 14 s at 44100 Hz). The committed
fixtures are:
  timecode.ogg 14; timecode.wav 2 22050; timecode.flac 2; timecode.mp3 2;
  timecode.opus 2
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

SEGMENT = 0.1
BASE_HZ = 300.0
STEP_HZ = 20.0
AMPLITUDE = 0.5


def samples(seconds, rate):
    per_segment = int(round(rate * SEGMENT))
    phase = 0.0
    out = bytearray()
    for k in range(int(round(seconds / SEGMENT))):
        step = 2.0 * math.pi * (BASE_HZ + STEP_HZ * k) / rate
        for _ in range(per_segment):
            out += struct.pack("<h", int(round(32767 * AMPLITUDE * math.sin(phase))))
            phase = (phase + step) % (2.0 * math.pi)
    return bytes(out)


def write_wav(path, seconds, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples(seconds, rate))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "fixtures", "sound", "timecode.ogg")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 14.0
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 44100
    kind = os.path.splitext(target)[1].lower()
    if kind == ".wav":
        write_wav(target, seconds, rate)
        return
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "timecode.wav")
        write_wav(wav, seconds, rate)
        if kind == ".ogg":
            command = ["oggenc", "-Q", "-q", "4", "-s", "1", "-o", target, wav]
        elif kind == ".flac":
            command = ["flac", "-s", "-f", "--no-padding", "-o", target, wav]
        elif kind == ".mp3":
            command = ["lame", "--quiet", "-b", "128", "-m", "m", wav, target]
        elif kind == ".opus":
            command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav,
                       "-c:a", "libopus", "-b:a", "64k", "-map_metadata", "-1",
                       "-fflags", "+bitexact", target]
        else:
            sys.exit("unknown format: " + kind)
        subprocess.run(command, check=True)


if __name__ == "__main__":
    main()
