#!/bin/sh
# Writes the music fixtures that the decoder tests read, with the tools a
# musician would use (Debian: sox, ffmpeg, lame, flac). The files are
# committed; run this again only to change them.
#
#   click.*        0.4 s of silence with one 3 ms click at 0.15 s (frame 6615
#                  at 44100 Hz): the WAV is the reference, the others are the
#                  same click as ffmpeg, lame and flac write it, so where the
#                  decoder puts their click tells whether it removed exactly
#                  the encoder's delay and padding
#   tone-*.wav     0.05 s of a 1 kHz sine at half scale, 44100 Hz, in every
#                  common WAV encoding
#   sine15k-48k.wav 0.6 s of a 15 kHz sine at half scale at 48000 Hz: what
#                  the resampler must keep clean
#   ch*.wav|ogg|opus|flac  one sine per channel (300, 500, 700, ... Hz, at
#                  0.1 of full scale), to read back the downmix of each
#                  channel by its layout
#   ch9.wav        nine channels, one more than a track may have
#
# and, in the second folder, the fuzz target's seeds: a few hundredths of a
# second in each format, under its 4 KB input bound.
#
# Usage: tools/make_sound_fixtures.sh [folder [seeds]]
#        (default tests/fixtures/sound and fuzz/corpus/music)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tests/fixtures/sound}
seeds=${2:-$root/fuzz/corpus/music}
mkdir -p "$out" "$seeds"
seeds=$(cd "$seeds" && pwd)
cd "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ffmpeg writes its version and random Ogg serial numbers into the files;
# -fflags +bitexact on each output keeps the fixtures the same between runs.
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
# sox dithers with a random seed unless asked to repeat itself.
sx() { sox -R "$@"; }

# The click: a half-sine-faded 3 kHz burst, 3 ms long.
sx -n -r 44100 -b 16 -c 1 "$tmp/burst.wav" synth 0.003 sine 3000 fade h 0.0015 0.003 0.0015 vol 0.8
sx "$tmp/burst.wav" click.wav pad 0.15 0.247
lame --quiet -b 128 -m m click.wav click-lame.mp3
ff -i click.wav -c:a libmp3lame -b:a 128k -map_metadata -1 -fflags +bitexact click-ffmpeg.mp3
ff -i click.wav -c:a libvorbis -q:a 4 -map_metadata -1 -fflags +bitexact click.ogg
ff -i click.wav -c:a libopus -b:a 64k -map_metadata -1 -fflags +bitexact click.opus
flac --silent --force --no-padding -o click.flac click.wav

sx -n -r 44100 -b 16 -c 1 "$tmp/tone.wav" synth 0.05 sine 1000 vol 0.5
sx "$tmp/tone.wav" -b 8 -e unsigned-integer tone-u8.wav
sx "$tmp/tone.wav" -b 16 -e signed-integer tone-s16.wav
sx "$tmp/tone.wav" -b 24 -e signed-integer tone-s24.wav
sx "$tmp/tone.wav" -b 32 -e signed-integer tone-s32.wav
sx "$tmp/tone.wav" -b 32 -e floating-point tone-f32.wav
sx "$tmp/tone.wav" -e u-law tone-ulaw.wav
sx "$tmp/tone.wav" -e a-law tone-alaw.wav

sx -n -r 48000 -b 16 -c 1 sine15k-48k.wav synth 0.6 sine 15000 vol 0.5

# Layouts by channel count as ffmpeg names them; WAV keeps them in its
# channel mask, Ogg and FLAC by their own fixed orders.
for layout in 3:3.0 4:quad 5:5.0 6:5.1 7:6.1 8:7.1; do
    n=${layout%%:*}
    name=${layout#*:}
    synths=""
    i=0
    while [ $i -lt "$n" ]; do
        synths="$synths sine $((300 + 200 * i))"
        i=$((i + 1))
    done
    # shellcheck disable=SC2086
    sx -n -r 44100 -b 16 -c "$n" "$tmp/ch$n.wav" synth 0.1 $synths vol 0.1
    ff -i "$tmp/ch$n.wav" -af "channelmap=channel_layout=$name" -c:a pcm_s16le -fflags +bitexact "$tmp/ch$n-$name.wav"
    ff -i "$tmp/ch$n-$name.wav" -t 0.02 -c:a pcm_s16le -fflags +bitexact ch$n.wav
    ff -i "$tmp/ch$n-$name.wav" -t 0.05 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact "$tmp/ch$n-short.wav"
    flac --silent --force --no-padding -o ch$n.flac "$tmp/ch$n-short.wav"
    ff -i "$tmp/ch$n-$name.wav" -c:a libvorbis -q:a 6 -fflags +bitexact ch$n.ogg
    ff -i "$tmp/ch$n-$name.wav" -c:a libopus -b:a $((48 * n))k -mapping_family 1 -fflags +bitexact ch$n.opus
done
sx -n -r 44100 -b 16 -c 9 ch9.wav synth 0.01 sine 300 vol 0.1

# Fuzz seeds.
sx -n -r 44100 -b 16 -c 1 "$tmp/seed.wav" synth 0.02 sine 1000 vol 0.5
sx "$tmp/seed.wav" -b 16 "$seeds/s16.wav" trim 0 0.01
sx "$tmp/seed.wav" -b 24 "$seeds/s24.wav" trim 0 0.005
sx "$tmp/seed.wav" -e floating-point -b 32 "$seeds/f32.wav" trim 0 0.005
sx "$tmp/seed.wav" -e u-law "$seeds/ulaw.wav" trim 0 0.01
sx -n -r 48000 -b 16 -c 6 "$seeds/six.wav" synth 0.003 sine 300 vol 0.1
flac --silent --force --no-padding -o "$seeds/seed.flac" "$tmp/seed.wav"
ff -i "$tmp/seed.wav" -c:a libvorbis -q:a 0 -map_metadata -1 -fflags +bitexact "$seeds/seed.ogg"
ff -i "$tmp/seed.wav" -c:a libopus -b:a 16k -map_metadata -1 -fflags +bitexact "$seeds/seed.opus"
ff -i "$tmp/seed.wav" -c:a libmp3lame -b:a 32k -map_metadata -1 -fflags +bitexact "$seeds/ffmpeg.mp3"
lame --quiet -b 32 "$tmp/seed.wav" "$seeds/lame.mp3"
