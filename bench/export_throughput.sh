#!/bin/bash
# Export speed against the bare encoder, whole processes on both sides, on
# the default demo (sound data included). The player side is the wall time
# of `demoplayer --export` from launch to exit: start-up, loading, drawing
# every frame, reading it back, the pipe, and the encoder's drain. The bare
# side is the wall time of the very ffmpeg command line the player ran (it
# prints it when DEMOPLAYER_TRACE_EXPORT is set), fed the same frames from
# memory (tmpfs; recorded beforehand on the same fixed clock) and the
# demo's music decoded to the same raw format. The ratio is bare time over
# player time: how close the whole export comes to the encoder alone.
# Usage: bench/export_throughput.sh [END] (default: the whole demo; END in
# seconds cuts both sides with --end), after a build. SCRIPT=file picks
# another script.
set -e
. "$(dirname "$0")/common.sh"
FPS=25
SCRIPT=$(realpath "${SCRIPT:-data/script.txt}")
PLAYER="$(pwd)/$BUILD/demoplayer"
[ -x "$PLAYER" ] || make player BUILD="$BUILD" >&2
range=()
[ -z "$1" ] || range=(--end "$1")

work=$(mktemp -d)
memory=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$memory"' EXIT
ln -s "$(pwd)/data" "$work/data"
cp "$SCRIPT" "$work/export.txt"
{ printf 'record 1\nrecord_fps %s\nsound 0\n' "$FPS"; grep -v -E '^(record|record_fps|sound)[[:space:]]' "$SCRIPT"; } \
    >"$work/record.txt"
cd "$work"

now() { date +%s.%N; }

start=$(now)
DEMOPLAYER_TRACE_EXPORT=1 "$PLAYER" "${range[@]}" --export a.mp4 --fps $FPS export.txt \
    2>export.err >/dev/null
end=$(now)
player=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
command=$(grep -P '^ffmpeg\t' export.err)
IFS=$'\t' read -r -a args <<<"$command"

# The same frames, as the bare path will read them: rows from the bottom,
# recorded into memory and packed into one raw file there.
mkdir "$memory/video"
ln -s "$memory/video" video
"$PLAYER" "${range[@]}" record.txt >/dev/null 2>&1
ffmpeg -v error -framerate $FPS -i video/%08d.tga -vf vflip -f rawvideo -pix_fmt rgb24 \
    "$memory/frames.rgb"
frames=$(ls video | wc -l)
rm -rf "$memory/video"

# The music the player pipes in as it goes (fd 3): the demo's
# track decoded to the rate and layout the command line names.
rate=
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    [ "${args[$i]}" = "-ar" ] && rate=${args[$((i + 1))]}
    if [ "${args[$i]}" = "-i" ] && [ "${args[$((i + 1))]}" != "pipe:0" ]; then
        track=$(sed -n '/^\[genSound\]/,/^string/ s/^string //p' export.txt | head -1)
        ffmpeg -v error -i "$track" -t "$(awk -v f="$frames" -v r=$FPS 'BEGIN { print f / r }')" -f s16le -ar "$rate" \
            -ac 2 "$memory/music.pcm"
        args[$((i + 1))]="$memory/music.pcm"
    fi
done
args[${#args[@]}-1]=b.mp4
start=$(now)
"${args[@]}" <"$memory/frames.rgb"
end=$(now)
bare=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')

awk -v fps=$FPS -v frames="$frames" -v player="$player" -v bare="$bare" 'BEGIN {
    printf "== Export of the default demo, %d frames at %d fps, render area 512x512, whole processes ==\n", frames, fps
    printf "player  %7.1f s  %6.1f frames/s (launch to exit: loading, drawing, encoding)\n", player, frames / player
    printf "bare    %7.1f s  %6.1f frames/s (the same ffmpeg command on the same frames from memory)\n", bare, frames / bare
    printf "ratio   %7.2f of the bare path\n", bare / player
}'
