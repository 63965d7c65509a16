#!/bin/bash
# Export speed against the bare path on the same frames. The player exports
# a light scene (one fader going from blue to orange, so that drawing is
# not what is measured) at 25 frames a second and reports its frames per second over the
# frame loop; the bare path pipes the same raw frames, already in memory
# (tmpfs), into the very ffmpeg command line the player ran (it prints it
# when DEMOPLAYER_TRACE_EXPORT is set). The ratio is the player's own cost
# around the encoder: reading back, the pipe, the clock.
# Usage: bench/export_throughput.sh [SECONDS] (default 20), after a build.
set -e
cd "$(dirname "$0")/.."
if [ -z "$DISPLAY" ]; then
    exec scripts/with-display.sh "$0" "$@"
fi
LENGTH=${1:-20}
FPS=25
BUILD=${BUILD:-build}
PLAYER="$(pwd)/$BUILD/demoplayer"
[ -x "$PLAYER" ] || make player BUILD="$BUILD" >&2

work=$(mktemp -d)
memory=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$memory"' EXIT
ln -s "$(pwd)/data" "$work/data"
scene="gl_fullscreen 0
gl_width 800
gl_height 600
sound 0
[loading]
start 0
end 0.01
param 1 1 1 1
string data/images/loading_back.tga
string data/images/loading_front.tga
[efxFader]
start 0
end $LENGTH
layer 2
param 0.1 0.2 0.6 1 0.9 0.6 0.1 1
"
printf '%s' "$scene" > "$work/export.txt"
printf 'record 1\nrecord_fps %s\n%s' "$FPS" "$scene" > "$work/record.txt"
mkdir "$work/video"

cd "$work"
# the same frames, as the bare path will read them: rows from the bottom
"$PLAYER" record.txt >/dev/null 2>&1
ffmpeg -v error -framerate $FPS -i video/%08d.tga -vf vflip -f rawvideo -pix_fmt rgb24 \
    "$memory/frames.rgb"
frames=$(ls video | wc -l)

DEMOPLAYER_TRACE_EXPORT=1 "$PLAYER" --export a.mp4 --fps $FPS export.txt 2>export.err >/dev/null
speed=$(tr '\r' '\n' <export.err | grep '100%' | tail -1 | sed 's/.*, \([0-9.]*\)x real time.*/\1/')
command=$(grep -P '^ffmpeg\t' export.err)
IFS=$'\t' read -r -a args <<<"$command"
args[${#args[@]}-1]=b.mp4
start=$(date +%s.%N)
"${args[@]}" <"$memory/frames.rgb"
end=$(date +%s.%N)

awk -v speed="$speed" -v fps=$FPS -v frames="$frames" -v start="$start" -v end="$end" 'BEGIN {
    player = speed * fps
    bare = frames / (end - start)
    printf "== Export, %d frames at %d fps, render area 512x512 ==\n", frames, fps
    printf "player  %7.1f frames/s\nbare    %7.1f frames/s (same frames from memory, same ffmpeg command)\n", player, bare
    printf "ratio   %7.2f of the bare path\n", player / bare
}'
