#!/usr/bin/python3
"""Synthesizes the default demo's music track, data/music/track.ogg.

An original piece, made here from oscillators and noise with NumPy (Debian:
python3-numpy, hence Debian's own interpreter above), then encoded to Ogg
Vorbis by oggenc (Debian: vorbis-tools).

Form, for cutting visuals to it: 120 BPM, 4 beats to the bar (a bar is 2 s),
36 bars = 72 s, in four-bar phrases (8 s) each opened by a cymbal crash.
Four harmonies, each with its own tune:

    A  Am  F   C   G    the theme
    B  F   Em  Dm  E    the breakdown's bell tune
    C  Am  G   F   E    the second drop's riff
    D  F   G   Em  Am   the climax's anthem (56 s: a tone higher)

    0 s   intro (A): pad and hats, the theme's first notes on a bell
    8 s   build (A): + kick and bass
    16 s  build (A): + claps and arpeggio; a noise riser and a snare roll
          into 24 s
    24 s  drop (A): everything, the theme on the lead, a sub drop
    32 s  breakdown (B): no kick or bass; pad, bell tune, the arpeggio an
          octave up; a riser and roll into 40 s
    40 s  second drop (C): a new bass line and the riff, claps on 2 and 4,
          a snare on every off-beat of the fourth bar
    48 s  climax (D): the anthem over a wide saw chord, kick and bass
    56 s  climax, a tone higher (D in B minor), the lead an octave below the
          anthem
    64 s  outro: the theme's first notes on the bell over the Am pad,
          a last kick at 64 s, dying away to silence by 72 s

The same run always writes the same file: the noise has a fixed seed and
oggenc a fixed serial number. The mix peaks at -2 dBFS before encoding, so
the decoded track stays below -1 dBFS.

Usage: tools/make_music.py [output .ogg]
(default: data/music/track.ogg next to this script's parent folder)
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
BPM = 120
BEAT = 60.0 / BPM
BAR = 4 * BEAT
BARS = 36
LENGTH = BARS * BAR
FRAMES = int(LENGTH * RATE)
TAU = 2.0 * np.pi
PEAK = 10 ** (-2.0 / 20)  # the mix's peak, so the decoded track stays below -1 dBFS

# Harmonies, one entry a bar: bass root, pad voicing, arpeggio tones (MIDI).
THEME = [
    (45, (57, 60, 64), (69, 72, 76, 81)),  # Am
    (41, (57, 60, 65), (65, 69, 72, 77)),  # F
    (48, (55, 60, 64), (67, 72, 76, 79)),  # C
    (43, (55, 59, 62), (67, 71, 74, 79)),  # G
]
BREAK = [
    (41, (57, 60, 65), (65, 69, 72, 77)),  # F
    (40, (55, 59, 64), (64, 67, 71, 76)),  # Em
    (38, (57, 62, 65), (62, 65, 69, 74)),  # Dm
    (40, (56, 59, 64), (64, 68, 71, 76)),  # E
]
RIFF_CHORDS = [
    (45, (57, 60, 64), (69, 72, 76, 81)),  # Am
    (43, (55, 59, 62), (67, 71, 74, 79)),  # G
    (41, (57, 60, 65), (65, 69, 72, 77)),  # F
    (40, (56, 59, 64), (64, 68, 71, 76)),  # E
]
ANTHEM_CHORDS = [
    (41, (57, 60, 65), (65, 69, 72, 77)),  # F
    (43, (55, 59, 62), (67, 71, 74, 79)),  # G
    (40, (55, 59, 64), (64, 67, 71, 76)),  # Em
    (45, (57, 60, 64), (69, 72, 76, 81)),  # Am
]

# Tunes, one list a bar: (beat, beats, MIDI note).
THEME_TUNE = [
    [(0, 1, 76), (1, 0.5, 74), (1.5, 0.5, 72), (2, 1.5, 69), (3.5, 0.5, 72)],
    [(0, 1, 72), (1, 0.5, 69), (1.5, 0.5, 72), (2, 1, 77), (3, 1, 76)],
    [(0, 1.5, 76), (1.5, 0.5, 74), (2, 1, 72), (3, 1, 67)],
    [(0, 1, 74), (1, 1, 71), (2, 2, 74)],
]
BELL_TUNE = [
    [(0, 1.5, 81), (1.5, 0.5, 79), (2, 2, 77)],
    [(0, 1, 76), (1, 1, 79), (2, 2, 83)],
    [(0, 1.5, 81), (1.5, 0.5, 77), (2, 1, 74), (3, 1, 77)],
    [(0, 2, 76), (2, 1, 80), (3, 1, 83)],
]
RIFF = [
    [(0, 0.5, 81), (0.5, 0.5, 76), (1, 0.5, 72), (1.5, 0.5, 76), (2, 0.5, 81), (2.5, 0.5, 84),
     (3, 1, 83)],
    [(0, 0.5, 79), (0.5, 0.5, 74), (1, 0.5, 71), (1.5, 0.5, 74), (2, 0.5, 79), (2.5, 0.5, 83),
     (3, 1, 81)],
    [(0, 0.5, 77), (0.5, 0.5, 72), (1, 0.5, 69), (1.5, 0.5, 72), (2, 0.5, 77), (2.5, 0.5, 81),
     (3, 1, 79)],
    [(0, 0.5, 76), (0.5, 0.5, 80), (1, 0.5, 83), (1.5, 0.5, 88), (2, 1, 86), (3, 1, 83)],
]
ANTHEM = [
    [(0, 1.5, 77), (1.5, 0.5, 79), (2, 1, 81), (3, 1, 84)],
    [(0, 1.5, 83), (1.5, 0.5, 81), (2, 2, 79)],
    [(0, 1, 76), (1, 1, 79), (2, 1, 83), (3, 1, 88)],
    [(0, 3, 84), (3, 0.5, 83), (3.5, 0.5, 81)],
]

rng = np.random.default_rng(20240601)


def hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def frame(seconds):
    return int(round(seconds * RATE))


def times(count):
    return np.arange(count) / RATE


class Bus:
    """A stereo mix bus."""

    def __init__(self):
        self.left = np.zeros(FRAMES)
        self.right = np.zeros(FRAMES)

    def add(self, start, sound, gain=1.0, pan=0.0):
        """Adds a mono sound at `start` seconds, panned from -1 to 1."""
        gl = gain * np.cos((pan + 1.0) * np.pi / 4.0) * np.sqrt(2.0)
        gr = gain * np.sin((pan + 1.0) * np.pi / 4.0) * np.sqrt(2.0)
        at = frame(start)
        count = min(len(sound), FRAMES - at)
        if count > 0:
            self.left[at:at + count] += sound[:count] * gl
            self.right[at:at + count] += sound[:count] * gr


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


def saw(phase, harmonics):
    """A band-limited sawtooth from its phase in cycles."""
    out = np.zeros_like(phase)
    for h in range(1, harmonics + 1):
        out += np.sin(TAU * h * phase) / h
    return out * 0.55


def lowpass(samples, cutoff):
    """A one-pole low-pass filter (two in a row for a steeper slope)."""
    a = 1.0 - np.exp(-TAU * cutoff / RATE)
    out = np.empty_like(samples)
    y = 0.0
    for i, v in enumerate(samples.tolist()):
        y += a * (v - y)
        out[i] = y
    return out


def noise(count):
    return rng.uniform(-1.0, 1.0, count)


@cached
def kick():
    t = times(frame(0.4))
    freq = 45.0 + 110.0 * np.exp(-t / 0.035)
    phase = np.cumsum(TAU * freq / RATE)
    body = np.sin(phase) * np.exp(-t / 0.16)
    click = np.exp(-t / 0.002) * 0.4
    return np.tanh(1.6 * (body + click)) * 0.9


@cached
def hat(length):
    count = frame(length)
    white = noise(count)
    high = np.diff(white, prepend=0.0)
    return high * 0.5 * np.exp(-times(count) / (length / 5.0))


@cached
def clap():
    count = frame(0.25)
    t = times(count)
    envelope = np.max([np.exp(-((t - d) / 0.004) ** 2) for d in (0.0, 0.011, 0.023)], axis=0)
    envelope = np.maximum(envelope, 0.6 * np.exp(-np.maximum(t - 0.023, 0.0) / 0.06) * (t >= 0.023))
    white = noise(count)
    out = np.empty(count)
    low = band = 0.0
    for i, w in enumerate(white.tolist()):  # a resonant band around 1.2 kHz
        low += 0.17 * band
        band += 0.17 * (w - low - 0.5 * band)
        out[i] = band
    return out * envelope * 0.8


@cached
def crash():
    count = frame(2.5)
    white = noise(count)
    return (white - 0.6 * np.concatenate(([0.0], white[:-1]))) * 0.35 * np.exp(
        -times(count) / 0.7)


@cached
def snare():
    t = times(frame(0.18))
    tone = np.sin(TAU * 190.0 * t) * np.exp(-t / 0.03)
    return (0.6 * noise(len(t)) + 0.5 * tone) * np.exp(-t / 0.05)


@cached
def riser(length):
    """Noise swept up through a band, growing to its end."""
    count = frame(length)
    t = times(count)
    white = noise(count)
    out = np.empty(count)
    low = band = 0.0
    for i, w in enumerate(white.tolist()):
        f = 0.02 + 0.5 * (i / count) ** 2
        low += f * band
        band += f * (w - low - 0.7 * band)
        out[i] = band
    return out * (t / length) ** 2 * 0.5


@cached
def sub_drop():
    t = times(frame(1.5))
    phase = np.cumsum(TAU * (30.0 + 60.0 * np.exp(-t / 0.4)) / RATE)
    return np.sin(phase) * np.exp(-t / 0.5) * np.minimum(1.0, t / 0.005) * 0.8


@cached
def bass(note, length, bright):
    count = frame(length)
    t = times(count)
    phase = hz(note) * t
    out = lowpass(saw(phase, 24), 500.0 + 900.0 * bright) * 0.8 + np.sin(TAU * phase) * 0.6
    envelope = np.minimum(1.0, t / 0.004) * np.exp(-t / (0.22 + 0.1 * bright))
    return out * envelope * np.clip((length - t) / 0.01, 0.0, 1.0)


@cached
def pad(notes, length, voices):
    """Detuned soft saws, `voices` a note, low-passed, with slow edges."""
    count = frame(length)
    t = times(count)
    out = np.zeros(count)
    for n, note in enumerate(notes):
        for v in range(voices):
            detune = (v - (voices - 1) / 2) * 0.008 / max(1, voices - 1) * 2
            out += saw(hz(note) * (1.0 + detune) * t + 0.1 * n + 0.37 * v, 6)
    out = lowpass(out, 1400.0) * (2.0 / voices)
    return out * 0.18 * np.minimum(1.0, t / 0.25) * np.clip((length - t) / 0.3, 0.0, 1.0)


@cached
def stab(notes, length):
    """A wide, bright saw chord for the climax."""
    count = frame(length)
    t = times(count)
    out = np.zeros(count)
    for n, note in enumerate(notes):
        for detune in (-0.011, -0.004, 0.004, 0.011):
            out += saw(hz(note) * (1.0 + detune) * t + 0.21 * n + 13 * detune, 16)
    out = lowpass(out, 3200.0)
    envelope = np.minimum(1.0, t / 0.01) * (0.45 + 0.55 * np.exp(-t / 0.3))
    return out * envelope * np.clip((length - t) / 0.08, 0.0, 1.0) * 0.07


@cached
def pluck(note):
    t = times(frame(0.3))
    out = lowpass(saw(hz(note) * t, 24), 2500.0)
    return out * np.minimum(1.0, t / 0.002) * np.exp(-t / 0.07) * 0.5


@cached
def bell(note, length):
    """Two-operator FM: a glassy bell."""
    t = times(frame(length + 1.2))
    f = hz(note)
    mod = 1.6 * np.exp(-t / 0.5) * np.sin(TAU * 3.5 * f * t)
    out = np.sin(TAU * f * t + mod) + 0.3 * np.sin(TAU * 2 * f * t) * np.exp(-t / 0.2)
    return out * np.minimum(1.0, t / 0.002) * np.exp(-t / 0.9) * 0.3


@cached
def lead(note, length):
    t = times(frame(length))
    vibrato = 1.0 + 0.004 * np.sin(TAU * 5.5 * t) * np.minimum(1.0, t / 0.3)
    phase = np.cumsum(TAU * hz(note) * vibrato / RATE)
    # a triangle with a touch of its octave
    voice = 2.0 / np.pi * np.arcsin(np.sin(phase)) + 0.25 * np.sin(2.0 * phase)
    envelope = np.minimum(1.0, t / 0.01) * (0.7 + 0.3 * np.exp(-t / 0.15))
    envelope *= np.clip((length - t) / 0.04, 0.0, 1.0)
    return voice * envelope * 0.32


@cached
def saw_lead(note, length):
    """The riff's and the anthem's voice: two detuned saws, filtered."""
    t = times(frame(length))
    vibrato = 1.0 + 0.005 * np.sin(TAU * 5.0 * t) * np.minimum(1.0, t / 0.4)
    phase = np.cumsum(hz(note) * vibrato / RATE)
    voice = saw(phase * 1.003, 20) + saw(phase * 0.997 + 0.3, 20)
    voice = lowpass(voice, 2600.0)
    envelope = np.minimum(1.0, t / 0.008) * (0.65 + 0.35 * np.exp(-t / 0.12))
    envelope *= np.clip((length - t) / 0.03, 0.0, 1.0)
    return voice * envelope * 0.3


# ---------------------------------------------------------------------------
# Arrangement: one entry a phrase.
# ---------------------------------------------------------------------------

PHRASES = [
    # (chords, transpose, parts)
    (THEME, 0, {"pad", "hat", "bell_intro"}),
    (THEME, 0, {"pad", "hat", "kick", "bass"}),
    (THEME, 0, {"pad", "hat", "kick", "bass", "clap", "arp", "riser", "roll"}),
    (THEME, 0, {"pad", "hat", "kick", "bass", "clap", "arp", "open", "lead", "drop"}),
    (BREAK, 0, {"pad_big", "arp_high", "bell", "hat_soft", "riser", "roll"}),
    (RIFF_CHORDS, 0, {"pad", "kick", "bass_drive", "clap", "open", "riff", "drop", "offsnare"}),
    (ANTHEM_CHORDS, 0, {"stab", "kick", "bass", "clap", "hat", "open", "anthem", "arp", "drop"}),
    (ANTHEM_CHORDS, 2, {"stab", "kick", "bass", "clap", "hat", "open", "anthem_high", "arp",
                        "lead_echo", "riser_short"}),
]


def arrange():
    drums, music = Bus(), Bus()
    duck = np.ones(FRAMES)  # the music gives way to each kick
    kick_shape = 1.0 - 0.45 * np.exp(-times(frame(0.4)) / 0.09)

    def kick_at(t):
        drums.add(t, kick(), 1.0)
        at = frame(t)
        count = min(len(kick_shape), FRAMES - at)
        duck[at:at + count] = np.minimum(duck[at:at + count], kick_shape[:count])

    for phrase, (chords, up, parts) in enumerate(PHRASES):
        start = phrase * 4 * BAR
        drums.add(start, crash(), 0.5 if phrase else 0.3, 0.3)
        if "drop" in parts:
            drums.add(start, sub_drop(), 0.8, 0.0)
        if "riser" in parts:
            music.add(start + 2 * BAR, riser(2 * BAR), 0.9, 0.0)
        if "riser_short" in parts:
            music.add(start + 3 * BAR, riser(BAR), 0.6, 0.0)
        for b in range(4):
            bar = start + b * BAR
            root, voicing, arp = chords[b]
            root += up
            voicing = tuple(n + up for n in voicing)
            arp = tuple(n + up for n in arp)
            if "pad" in parts:
                music.add(bar, pad(voicing, BAR + 0.3, 2), 1.0, 0.0)
            if "pad_big" in parts:
                music.add(bar, pad(voicing + (voicing[0] + 12,), BAR + 0.3, 3), 1.5, 0.0)
            if "stab" in parts:
                for k, (beat, beats) in enumerate(((0, 1.5), (1.5, 1.0), (2.5, 1.5))):
                    music.add(bar + beat * BEAT, stab(voicing, beats * BEAT - 0.02),
                              1.0, -0.2 if k % 2 else 0.2)
            for beat in range(4):
                t = bar + beat * BEAT
                if "kick" in parts:
                    kick_at(t)
                if "clap" in parts and beat in (1, 3):
                    drums.add(t, clap(), 0.55, 0.1)
                if "hat" in parts:
                    drums.add(t + BEAT / 2, hat(0.05), 0.35, -0.4)
                    if phrase >= 3:
                        drums.add(t + BEAT / 4, hat(0.03), 0.18, 0.4)
                        drums.add(t + 3 * BEAT / 4, hat(0.03), 0.18, 0.4)
                if "hat_soft" in parts:
                    drums.add(t + BEAT / 2, hat(0.05), 0.2, -0.4)
                if "open" in parts:
                    drums.add(t + BEAT / 2, hat(0.25), 0.22, 0.5)
                if "offsnare" in parts and b == 3:
                    drums.add(t + BEAT / 2, snare(), 0.35, -0.1)
            if "bass" in parts:
                for step, offset in enumerate([0, 0, 12, 0, 0, 7, 12, 0]):
                    music.add(bar + step * BEAT / 2,
                              bass(root + offset - 12, BEAT / 2 - 0.01, 0), 0.55, 0.0)
            if "bass_drive" in parts:
                for step in range(8):
                    offset = (0, 12, 0, 12, 0, 12, 10, 12)[step]
                    music.add(bar + step * BEAT / 2,
                              bass(root + offset - 12, BEAT / 2 - 0.01, 1), 0.5, 0.0)
            for name, octave, gain in (("arp", 0, 0.32), ("arp_high", 12, 0.22)):
                if name in parts:
                    for step in range(16):
                        music.add(bar + step * BEAT / 4, pluck(arp[step % 4] + octave), gain,
                                  -0.5 if step % 2 == 0 else 0.5)
            if "roll" in parts and b == 3:
                for step in range(16):
                    drums.add(bar + step * BEAT / 4, snare(), 0.15 + 0.3 * step / 15.0, 0.0)
            if "bell_intro" in parts and b < 3:
                for beat, beats, note in THEME_TUNE[b][:3]:
                    music.add(bar + beat * BEAT, bell(note, beats * BEAT), 0.8, 0.3)
            voices = (("lead", THEME_TUNE, lead, 0, 0.5),
                      ("bell", BELL_TUNE, bell, 0, 0.9),
                      ("riff", RIFF, saw_lead, -12, 0.75),
                      ("anthem", ANTHEM, saw_lead, 0, 0.8),
                      ("anthem_high", ANTHEM, saw_lead, up, 0.75),
                      ("lead_echo", ANTHEM, lead, up - 12, 0.35))
            for name, tune, voice, shift, gain in voices:
                if name in parts:
                    for beat, beats, note in tune[b]:
                        music.add(bar + beat * BEAT, voice(note + shift, beats * BEAT - 0.02),
                                  gain, 0.15)

    # The outro: a last kick, the Am pad and the theme's first notes dying away.
    end = 8 * 4 * BAR
    drums.add(end, crash(), 0.6, 0.0)
    kick_at(end)
    drums.add(end, sub_drop(), 0.6, 0.0)
    music.add(end, pad((57, 60, 64, 69), 4 * BAR, 3), 1.6, 0.0)
    music.add(end, bass(33, 3.0, 0), 0.6, 0.0)
    for beat, beats, note in THEME_TUNE[0]:
        music.add(end + 2 * BAR + beat * BEAT, bell(note, beats * BEAT), 0.7, 0.3)
    music.add(end + 4 * BAR, bell(69, 2.0), 0.6, -0.3)
    return drums, music, duck


def master(drums, music, duck):
    left = drums.left + music.left * duck
    right = drums.right + music.right * duck
    # the outro dies away to silence over its last six seconds
    fade = frame(6.0)
    g = np.linspace(1.0, 0.0, fade) ** 2
    left[-fade:] *= g
    right[-fade:] *= g
    peak = max(np.max(np.abs(left)), np.max(np.abs(right)))
    shaped = [np.tanh(c / peak * 1.1) / np.tanh(1.1) * PEAK for c in (left, right)]
    out = np.empty(2 * FRAMES, dtype="<i2")
    out[0::2] = np.round(shaped[0] * 32767).astype("<i2")
    out[1::2] = np.round(shaped[1] * 32767).astype("<i2")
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
