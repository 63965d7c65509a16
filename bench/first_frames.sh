#!/bin/bash
# First-use hitches per section type: plays a script's timeline (default
# data/script.txt, sound off) at a fixed 25 frames a second with
# build/bench/frame_times, timing every section's render on its own, and for
# each type compares the first frame of its first section with the median of
# that section's next ten frames in which it drew (a repeat draws nothing
# between its runs). Runs warmed up (as the player does) and
# cold (no warm-up), alternating, ROUNDS times (default 3), and prints per
# type the median ratio of the rounds; the disk shader cache is off, so
# every run compiles as a first run does.
# Usage: bench/first_frames.sh [SCRIPT]; ROUNDS=n, MODES="warm" to skip cold.
set -e
. "$(dirname "$0")/common.sh"
SCRIPT=${1:-data/script.txt}
ROUNDS=${ROUNDS:-3}
MODES=${MODES:-warm cold}
tool="$(pwd)/$BUILD/bench/frame_times"
script=$(mktemp /tmp/first-frames-XXXXXX)
trap 'rm -f "$script"' EXIT
{ echo "sound 0"; cat "$SCRIPT"; } >"$script"
export MESA_SHADER_CACHE_DISABLE=true
echo "== First frame of each type against its next ten, $SCRIPT at 25 frames/s, median of $ROUNDS rounds =="
for round in $(seq "$ROUNDS"); do
    for mode in $MODES; do
        "$tool" "$script" "$mode" 25 sections
    done
done | awk "$MEDIAN_AWK"'
    /first frame/ {
        mode = $1; sub(":", "", mode); type = $4; ratio = $(NF - 1)
        if (!((mode, type) in n)) { if (!(type in seen)) { seen[type]; order[++types] = type } }
        k = ++n[mode, type]; r[mode, type, k] = ratio; first[mode, type, k] = $5; next10[mode, type, k] = $10
        modes[mode]
    }
    END {
        printf "%-18s %8s %8s %8s   %s\n", "type", "first ms", "next ms", "ratio", "mode"
        for (m in modes) for (t = 1; t <= types; t++) {
            k = n[m, order[t]]
            if (!k) continue
            for (i = 1; i <= k; i++) { x[i] = r[m, order[t], i]; y[i] = first[m, order[t], i]; z[i] = next10[m, order[t], i] }
            printf "%-18s %8.2f %8.2f %8.2f   %s\n", order[t], median(y, k), median(z, k), median(x, k), m
        }
    }'
