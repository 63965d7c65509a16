#!/bin/bash
# First-use stalls with and without the loading warm-up: plays a script's
# timeline (default data/script.txt, sound off) at a fixed 25 frames a second
# with build/bench/frame_times, once cold and once warmed up, alternating,
# ROUNDS times (default 2), and prints each run's summary: the slowest frame
# where a section starts against the median of its ten neighbours. The disk
# shader cache is off so that every run compiles as a first run does.
# Usage: bench/warmup_hitch.sh [SCRIPT] [ROUNDS]; FRAMES_OUT=dir keeps the
# per-frame lists.
set -e
. "$(dirname "$0")/common.sh"
SCRIPT=${1:-data/script.txt}
ROUNDS=${2:-2}
tool="$(pwd)/$BUILD/bench/frame_times"
script=$(mktemp /tmp/warmup-hitch-XXXXXX)
trap 'rm -f "$script"' EXIT
{ echo "sound 0"; cat "$SCRIPT"; } >"$script"
export MESA_SHADER_CACHE_DISABLE=true
echo "== First-use stalls, $SCRIPT at 25 frames/s: cold (no warm-up) against warm =="
for round in $(seq "$ROUNDS"); do
    for mode in cold warm; do
        out=$(mktemp /tmp/warmup-frames-XXXXXX)
        "$tool" "$script" "$mode" 25 >"$out"
        grep -v '^frame ' "$out" | sed "s/^/round $round /"
        if [ -n "$FRAMES_OUT" ]; then
            mkdir -p "$FRAMES_OUT" && mv "$out" "$FRAMES_OUT/$mode-$round.txt"
        else
            rm -f "$out"
        fi
    done
done
