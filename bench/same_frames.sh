#!/bin/bash
# Byte-identity of recorded frames between two players: each records the same
# stretch of a script (default data/script.txt, sound off) on the fixed
# 25 frames/s clock, and every frame file is compared by checksum. Prints the
# frames compared and the first frames that differ; exits 1 when any does.
# Usage: bench/same_frames.sh PLAYER_A PLAYER_B [START END [SCRIPT]]; KEEP=dir
# keeps both sides' frames in dir/a and dir/b; SHOW=n lists n differing frames
# (default 5).
set -e
. "$(dirname "$0")/common.sh"
A=$(realpath "$1")
B=$(realpath "$2")
START=${3:-0}
END=${4:-60}
SCRIPT=${5:-data/script.txt}
dir=$(mktemp -d /tmp/same-frames-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"
{
    printf 'record 1\nrecord_fps 25\nsound 0\ndemo_start %s\ndemo_end %s\n' "$START" "$END"
    grep -v -E '^(record|record_fps|sound|demo_start|demo_end)[[:space:]]' "$SCRIPT"
} >"$dir/script.txt"
for side in a b; do
    player=$A
    [ $side = b ] && player=$B
    mkdir "$dir/video"
    (cd "$dir" && "$player" script.txt >/dev/null 2>"$dir/$side.err") ||
        { cat "$dir/$side.err" >&2; exit 2; }
    (cd "$dir/video" && md5sum -- *.tga) >"$dir/$side.sums"
    if [ -n "$KEEP" ]; then mkdir -p "$KEEP" && rm -rf "$KEEP/$side" && mv "$dir/video" "$KEEP/$side"; fi
    rm -rf "$dir/video"
done
frames=$(wc -l <"$dir/a.sums")
echo "== Recorded frames $START-$END s of $SCRIPT: $frames against $(wc -l <"$dir/b.sums") =="
if cmp -s "$dir/a.sums" "$dir/b.sums"; then
    echo "identical"
else
    diff "$dir/a.sums" "$dir/b.sums" | grep '^<' | head -${SHOW:-5} | sed 's/^< [0-9a-f]*  /differs: /'
    echo "$(diff "$dir/a.sums" "$dir/b.sums" | grep -c '^<') frames differ"
    exit 1
fi
