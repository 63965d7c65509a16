#!/bin/sh
# Memory per minute of music: makes MINUTES (default 3) of music in a few
# formats and rates with ffmpeg, and decodes each in its own process with
# build/bench/music_memory, which prints the track's size, the resident growth
# it leaves and the peak while decoding, per minute. One copy at the mix rate
# is 44100 x 2 channels x 2 bytes x 60 = 10.58 MB a minute. Then 29 minutes
# of FLAC silence (272 KB, the most a file can compress), with its length
# stated and without (written to a pipe), and the whole `--check` of a
# script playing each (maximum resident).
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
ff -f lavfi -i anullsrc=r=44100:cl=stereo -t 1740 -c:a flac "$tmp/silence.flac"
ff -f lavfi -i anullsrc=r=44100:cl=stereo -t 1740 -c:a flac -f flac pipe:1 >"$tmp/silence-unstated.flac"
echo "== 29 min of FLAC silence: the track is 306.9 MB (10.58 MB/min) =="
ln -s "$(pwd)/data" "$tmp/data"
for f in silence.flac silence-unstated.flac; do
    "$tool" "$tmp/$f"
    printf 'demo_end 1\n\n[loading]\nstart 0\nlayer 0\nparam 1 0.55 0.1 1\nstring data/images/loading_back.tga\nstring data/images/loading_front.tga\n\n[genSound]\nstart 0\nend 1\nlayer 0\nstring %s\n' "$f" >"$tmp/music.txt"
    kb=$(cd "$tmp" && SDL_AUDIODRIVER=dummy "$(dirname "$tool")/../../scripts/with-display.sh" /usr/bin/time -f %M "$(dirname "$tool")/../demoplayer" --check music.txt 2>&1 >/dev/null | tail -1)
    echo "$f: --check of a script playing it peaks at $((kb / 1024)) MB (build/demoplayer --check)"
done
