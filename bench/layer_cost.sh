#!/bin/bash
# Render cost of the costliest layers, player against player: quietglass,
# the radial blur (six passes over a picture) and the macro box (three boxes
# over a picture, under a camera), each alone in a script at 800x600 with a
# 512x512 render area, sound off, on the fixed 25 frames/s clock (so both
# players draw the same frames), LENGTH seconds of demo time (default 2). `bench 2`
# times each section's render between glFinish calls; the figure is the
# type's mean per frame, median of ROUNDS (default 3) runs taken in turn
# with each player, and the ratio of each player to the first.
# Usage: bench/layer_cost.sh PLAYER_BEFORE PLAYER_AFTER [...]
set -e
. "$(dirname "$0")/common.sh"
SECONDS_EACH=${LENGTH:-2}
ROUNDS=${ROUNDS:-3}
players=()
for p in "$@"; do players+=("$(realpath "$p")"); done
[ ${#players[@]} -ge 1 ] || { echo "usage: $0 PLAYER [PLAYER...]" >&2; exit 2; }
dir=$(mktemp -d /tmp/layer-cost-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"

head() {
    printf '%s\n' "gl_fullscreen 0" "gl_width 800" "gl_height 600" "sound 0" "bench 2" \
        "record 1" "record_fps 25" "demo_end $SECONDS_EACH" "[loading]" "start 0" "end 0.01" \
        "param 1 1 1 1" "string data/images/loading_back.tga" \
        "string data/images/loading_front.tga" "[genBackground]" "start 0" "end 1000" \
        "layer 1" "param 1 1  2 1  7 0 0" "string data/show/nebula.jpg"
}
{ head; printf '%s\n' "[quietglass]" "start 0" "end 1000" "layer 3" \
    "spline data/show/glass.spl 8"; } >"$dir/quietglass.txt"
{ head; printf '%s\n' "[efxRadialBlur]" "start 0" "end 1000" "layer 8" \
    "param 6  0.25 0.02  0.16 0.03  0.5 0.5 0.5 0.5"; } >"$dir/efxRadialBlur.txt"
{ head; printf '%s\n' "[genCamera]" "start 0" "end 1000" "layer 2" \
    "spline data/show/cam_title.spl" "[genMacroBox]" "start 0" "end 1000" "layer 4" \
    "param 3 0.3 0.9" "string data/show/stars.jpg"; } >"$dir/genMacroBox.txt"

echo "== Render cost per frame (ms, bench 2), ${SECONDS_EACH} s at 25 frames/s, $ROUNDS rounds =="
for type in quietglass efxRadialBlur genMacroBox; do
    for round in $(seq "$ROUNDS"); do
        for p in "${!players[@]}"; do
            mean=$(cd "$dir" && "${players[$p]}" $type.txt 2>/dev/null |
                sed -n "s/^$type: mean \([0-9.]*\) ms.*/\1/p")
            echo "$type $p $mean"
        done
    done
done | awk -v names="${players[*]}" "$MEDIAN_AWK"'
    { k = ++n[$1, $2]; v[$1, $2, k] = $3; if (!($1 in seen)) { seen[$1]; order[++types] = $1 } }
    END {
        split(names, name, " ")
        for (t = 1; t <= types; t++) {
            for (p = 0; (order[t], p) in n; p++) {
                k = n[order[t], p]
                for (i = 1; i <= k; i++) x[i] = v[order[t], p, i]
                m[p] = median(x, k)
                printf "%-14s %-40s %8.2f ms  %5.2f of the first\n", order[t], name[p + 1], m[p], m[p] / m[0]
            }
        }
    }'
