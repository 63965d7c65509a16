#!/usr/bin/env python3
"""Synthesizes the default demo's music track, data/music/track.ogg.

An original piece, made here from oscillators and noise with the standard
library only, then encoded to Ogg Vorbis by oggenc (Debian: vorbis-tools).

Form, for cutting visuals to it: 120 BPM, 4 beats to the bar (a bar is 2 s),
a kick drum on every beat, 30 bars = 60 s. Four-bar phrases (8 s) start at
0, 8, 16, 24, 32, 40 and 48 s, each over the chords Am - F - C - G (one bar
each) and each opened by a cymbal crash; a two-bar ending from 56 s.

    0 s   intro: kick, hats, soft pad
    8 s   + bass line
    16 s  + claps on beats 2 and 4, arpeggio
    24 s  + open hats, lead melody
    32 s  breakdown: no kick or bass, pad and arpeggio, a snare roll at the end
    40 s  everything back
    48 s  everything, the melody's answer
    56 s  ending: a last kick and the A minor chord dying away

The same run always writes the same file: the noise has a fixed seed and
oggenc a fixed serial number.

Usage: tools/make_music.py [output .ogg]
(default: data/music/track.ogg next to this script's parent folder)
"""
import array
import math
import os
import random
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BPM = 120
BEAT = 60.0 / BPM
BAR = 4 * BEAT
BARS = 30
LENGTH = BARS * BAR
FRAMES = int(LENGTH * RATE)
TAU = 2.0 * math.pi

CHORDS = [  # per bar of a phrase: bass root, pad voicing, arpeggio tones (MIDI)
    (45, [57, 60, 64], [69, 72, 76, 81]),  # A minor
    (41, [57, 60, 65], [65, 69, 72, 77]),  # F major
    (48, [55, 60, 64], [67, 72, 76, 79]),  # C major
    (43, [55, 59, 62], [67, 71, 74, 79]),  # G major
]

MELODY = [  # per bar: (beat, beats, MIDI note)
    [(0, 1, 76), (1, 0.5, 74), (1.5, 0.5, 72), (2, 1.5, 69), (3.5, 0.5, 72)],
    [(0, 1, 72), (1, 0.5, 69), (1.5, 0.5, 72), (2, 1, 77), (3, 1, 76)],
    [(0, 1.5, 76), (1.5, 0.5, 74), (2, 1, 72), (3, 1, 67)],
    [(0, 1, 74), (1, 1, 71), (2, 2, 74)],
]
ANSWER = [
    [(0, 1, 81), (1, 0.5, 79), (1.5, 0.5, 76), (2, 1.5, 72), (3.5, 0.5, 76)],
    [(0, 1, 77), (1, 0.5, 76), (1.5, 0.5, 72), (2, 1, 69), (3, 1, 72)],
    [(0, 1.5, 79), (1.5, 0.5, 76), (2, 1, 72), (3, 1, 76)],
    [(0, 1, 74), (1, 1, 79), (2, 2, 81)],
]

# Which parts play in each phrase (phrase 7 is the two-bar ending).
PARTS = [
    {"kick", "hat", "pad"},
    {"kick", "hat", "pad", "bass"},
    {"kick", "hat", "pad", "bass", "clap", "arp"},
    {"kick", "hat", "pad", "bass", "clap", "arp", "open", "lead"},
    {"pad", "arp", "hat", "roll"},
    {"kick", "hat", "pad", "bass", "clap", "arp", "open", "lead"},
    {"kick", "hat", "pad", "bass", "clap", "arp", "open", "answer"},
]

noise = random.Random(20240601)


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def frame(seconds):
    return int(round(seconds * RATE))


class Bus:
    """A stereo mix bus."""

    def __init__(self):
        self.left = array.array("d", bytes(8 * FRAMES))
        self.right = array.array("d", bytes(8 * FRAMES))

    def add(self, start, sound, gain=1.0, pan=0.0):
        """Adds a mono sound at `start` seconds, panned from -1 to 1."""
        gl = gain * math.cos((pan + 1.0) * math.pi / 4.0) * math.sqrt(2.0)
        gr = gain * math.sin((pan + 1.0) * math.pi / 4.0) * math.sqrt(2.0)
        at = frame(start)
        count = min(len(sound), FRAMES - at)
        left, right = self.left, self.right
        for i in range(count):
            v = sound[i]
            left[at + i] += v * gl
            right[at + i] += v * gr


# ---------------------------------------------------------------------------
# Instruments: each returns a mono array of samples, cached by its arguments.
# ---------------------------------------------------------------------------

_cache = {}


def cached(function):
    def wrapper(*args):
        key = (function.__name__,) + args
        if key not in _cache:
            _cache[key] = function(*args)
        return _cache[key]

    return wrapper


def saw_table(harmonics, size=2048):
    return [sum(math.sin(TAU * h * i / size) / h for h in range(1, harmonics + 1)) * 0.55
            for i in range(size)]


SAW = saw_table(24)
SOFT_SAW = saw_table(6)


def table_tone(table, freq, count, detune=0.0, phase=0.0):
    size = len(table)
    step = freq * (1.0 + detune) * size / RATE
    out = array.array("d", bytes(8 * count))
    p = phase * size
    for i in range(count):
        j = int(p)
        f = p - j
        out[i] = table[j % size] * (1.0 - f) + table[(j + 1) % size] * f
        p += step
    return out


def lowpass(samples, cutoff):
    a = 1.0 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = array.array("d", samples)
    for i in range(len(out)):
        y += a * (out[i] - y)
        out[i] = y
    return out


@cached
def kick():
    count = frame(0.4)
    out = array.array("d", bytes(8 * count))
    phase = 0.0
    for i in range(count):
        t = i / RATE
        freq = 45.0 + 110.0 * math.exp(-t / 0.035)
        phase += TAU * freq / RATE
        body = math.sin(phase) * math.exp(-t / 0.16)
        click = math.exp(-t / 0.002) * 0.4
        out[i] = math.tanh(1.6 * (body + click)) * 0.9
    return out


@cached
def hat(length):
    count = frame(length)
    out = array.array("d", bytes(8 * count))
    last = 0.0
    for i in range(count):
        white = noise.uniform(-1.0, 1.0)
        out[i] = (white - last) * 0.5 * math.exp(-i / RATE / (length / 5.0))
        last = white
    return out


@cached
def clap():
    count = frame(0.25)
    out = array.array("d", bytes(8 * count))
    low = band = 0.0
    for i in range(count):
        t = i / RATE
        # three quick hits, then the tail
        envelope = max(math.exp(-((t - d) / 0.004) ** 2) for d in (0.0, 0.011, 0.023))
        envelope = max(envelope, 0.6 * math.exp(-max(t - 0.023, 0.0) / 0.06) * (t >= 0.023))
        white = noise.uniform(-1.0, 1.0)
        # a resonant band around 1.2 kHz
        low += 0.17 * band
        band += 0.17 * (white - low - 0.5 * band)
        out[i] = band * envelope * 0.8
    return out


@cached
def crash():
    count = frame(2.5)
    out = array.array("d", bytes(8 * count))
    last = 0.0
    for i in range(count):
        white = noise.uniform(-1.0, 1.0)
        out[i] = (white - 0.6 * last) * 0.35 * math.exp(-i / RATE / 0.7)
        last = white
    return out


@cached
def snare():
    count = frame(0.18)
    out = array.array("d", bytes(8 * count))
    for i in range(count):
        t = i / RATE
        tone = math.sin(TAU * 190.0 * t) * math.exp(-t / 0.03)
        out[i] = (0.6 * noise.uniform(-1.0, 1.0) + 0.5 * tone) * math.exp(-t / 0.05)
    return out


@cached
def bass(note, length):
    count = frame(length)
    raw = table_tone(SAW, hz(note), count)
    sub = table_tone([math.sin(TAU * i / 2048) for i in range(2048)], hz(note), count)
    out = lowpass(raw, 500.0)
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t / 0.004) * math.exp(-t / 0.22) * min(1.0, (length - t) / 0.01)
        out[i] = (out[i] * 0.8 + sub[i] * 0.6) * envelope
    return out


@cached
def pad(notes, length):
    count = frame(length)
    out = array.array("d", bytes(8 * count))
    for n, note in enumerate(notes):
        for detune, phase in ((-0.004, 0.1 * n), (0.004, 0.37 + 0.1 * n)):
            voice = table_tone(SOFT_SAW, hz(note), count, detune, phase)
            for i in range(count):
                out[i] += voice[i]
    out = lowpass(out, 1400.0)
    for i in range(count):
        t = i / RATE
        out[i] *= 0.18 * min(1.0, t / 0.25) * min(1.0, (length - t) / 0.3)
    return out


@cached
def pluck(note):
    count = frame(0.3)
    out = lowpass(table_tone(SAW, hz(note), count), 2500.0)
    for i in range(count):
        t = i / RATE
        out[i] *= min(1.0, t / 0.002) * math.exp(-t / 0.07) * 0.5
    return out


@cached
def lead(note, length):
    count = frame(length)
    out = array.array("d", bytes(8 * count))
    phase = 0.0
    for i in range(count):
        t = i / RATE
        vibrato = 1.0 + 0.004 * math.sin(TAU * 5.5 * t) * min(1.0, t / 0.3)
        phase += TAU * hz(note) * vibrato / RATE
        # a triangle with a touch of its octave
        tri = 2.0 / math.pi * math.asin(math.sin(phase))
        voice = tri + 0.25 * math.sin(2.0 * phase)
        envelope = min(1.0, t / 0.01) * (0.7 + 0.3 * math.exp(-t / 0.15))
        envelope *= min(1.0, (length - t) / 0.04)
        out[i] = voice * envelope * 0.32
    return out


# ---------------------------------------------------------------------------
# Arrangement
# ---------------------------------------------------------------------------


def arrange():
    drums, music = Bus(), Bus()
    duck = array.array("d", [1.0]) * FRAMES  # the music gives way to each kick
    kick_shape = [1.0 - 0.45 * math.exp(-i / RATE / 0.09) for i in range(frame(0.4))]

    def kick_at(t):
        drums.add(t, kick(), 1.0)
        at = frame(t)
        for i, g in enumerate(kick_shape):
            if at + i < FRAMES:
                duck[at + i] = min(duck[at + i], g)

    for phrase, parts in enumerate(PARTS):
        start = phrase * 4 * BAR
        drums.add(start, crash(), 0.5, 0.3)
        for b in range(4):
            bar = start + b * BAR
            root, voicing, arp = CHORDS[b]
            if phrase == 4 and b == 0:
                drums.add(bar, crash(), 0.6, -0.3)
            if "pad" in parts:
                gain = 1.6 if phrase == 4 else 1.0
                music.add(bar, pad(tuple(voicing), BAR + 0.3), gain, 0.0)
            for beat in range(4):
                t = bar + beat * BEAT
                if "kick" in parts:
                    kick_at(t)
                if "clap" in parts and beat in (1, 3):
                    drums.add(t, clap(), 0.55, 0.1)
                if "hat" in parts:
                    drums.add(t + BEAT / 2, hat(0.05), 0.35, -0.4)
                    if phrase >= 3 and phrase != 4:
                        drums.add(t + BEAT / 4, hat(0.03), 0.18, 0.4)
                        drums.add(t + 3 * BEAT / 4, hat(0.03), 0.18, 0.4)
                if "open" in parts:
                    drums.add(t + BEAT / 2, hat(0.25), 0.22, 0.5)
            if "bass" in parts:
                pattern = [0, 0, 12, 0, 0, 7, 12, 0]
                for step, offset in enumerate(pattern):
                    music.add(bar + step * BEAT / 2, bass(root + offset - 12, BEAT / 2 - 0.01),
                              0.55, 0.0)
            if "arp" in parts:
                for step in range(16):
                    note = arp[step % 4] + (12 if step % 8 >= 4 and phrase == 4 else 0)
                    music.add(bar + step * BEAT / 4, pluck(note), 0.32,
                              -0.5 if step % 2 == 0 else 0.5)
            if "roll" in parts and b == 3:
                for step in range(16):
                    drums.add(bar + step * BEAT / 4, snare(), 0.15 + 0.3 * step / 15.0, 0.0)
            for name, line in (("lead", MELODY), ("answer", ANSWER)):
                if name in parts:
                    for beat, beats, note in line[b]:
                        music.add(bar + beat * BEAT, lead(note, beats * BEAT - 0.02), 0.5, 0.15)

    # The ending: two bars from 56 s.
    end = 7 * 4 * BAR
    drums.add(end, crash(), 0.6, 0.0)
    kick_at(end)
    kick_at(end + 2 * BEAT)
    music.add(end, pad((57, 60, 64), 2 * BAR), 1.4, 0.0)
    music.add(end, bass(33, 2.5), 0.6, 0.0)
    music.add(end, lead(69, 3.5), 0.45, 0.15)
    return drums, music, duck


def master(drums, music, duck):
    left = array.array("d", bytes(8 * FRAMES))
    right = array.array("d", bytes(8 * FRAMES))
    for i in range(FRAMES):
        left[i] = drums.left[i] + music.left[i] * duck[i]
        right[i] = drums.right[i] + music.right[i] * duck[i]
    fade = frame(1.5)  # the last chord dies away to silence
    for k in range(fade):
        g = (1.0 - k / fade) ** 2
        left[FRAMES - fade + k] *= g
        right[FRAMES - fade + k] *= g
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    gain = 0.89 / peak
    out = array.array("h", bytes(4 * FRAMES))
    for i in range(FRAMES):
        out[2 * i] = int(round(32767 * math.tanh(left[i] * gain * 1.1) / math.tanh(1.1)))
        out[2 * i + 1] = int(round(32767 * math.tanh(right[i] * gain * 1.1) / math.tanh(1.1)))
    if sys.byteorder == "big":
        out.byteswap()
    return out.tobytes()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "music",
                                                                 "track.ogg")
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    pcm = master(*arrange())
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "track.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm)
        subprocess.run(["oggenc", "-Q", "-q", "4", "-s", "1", "-t", "Dravek", "-a",
                        "demoplayer", "-o", target, wav], check=True)


if __name__ == "__main__":
    main()
