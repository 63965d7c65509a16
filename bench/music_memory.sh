#!/bin/sh
# Memory per minute of music: makes MINUTES (default 3) of music in a few
# formats and rates with ffmpeg, and decodes each in its own process with
# build/bench/music_memory, which prints the track's size, the resident growth
# it leaves and the peak while decoding, per minute. One copy at the mix rate
# is 44100 x 2 channels x 2 bytes x 60 = 10.58 MB a minute.
# Usage: bench/music_memory.sh [MINUTES]
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
minutes=${1:-3}
seconds=$((minutes * 60))
tool="$(pwd)/$BUILD/bench/music_memory"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
noise() { ff -f lavfi -i "anoisesrc=d=$seconds:c=pink:r=$1:a=0.3:s=1" -ac "$2" -c:a "$3" "$4"; }
noise 44100 2 pcm_s16le "$tmp/stereo-44k.wav"
noise 48000 6 pcm_s24le "$tmp/six-48k.wav"
ff -i "$tmp/six-48k.wav" -c:a flac "$tmp/six-48k.flac"
ff -i "$tmp/stereo-44k.wav" -c:a libmp3lame -b:a 192k "$tmp/stereo-44k.mp3"
ff -i "$tmp/stereo-44k.wav" -c:a libvorbis -q:a 5 "$tmp/stereo-44k.ogg"
ff -i "$tmp/stereo-44k.wav" -c:a libopus -b:a 128k "$tmp/stereo-48k.opus"
echo "== Memory per minute of music, $minutes min each =="
for f in stereo-44k.wav six-48k.wav six-48k.flac stereo-44k.mp3 stereo-44k.ogg stereo-48k.opus; do
    "$tool" "$tmp/$f"
done
