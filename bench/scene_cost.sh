#!/bin/bash
# Frame time of a busy 3D scene against the bare frame, and each section
# type's render cost in it.
# The busy scene: the knot in the mixed style, the column in cell style with
# its outline, the knot as wireframe, black and white over them, a camera and
# a fader, all at once; the bare scene: the camera alone (clear, copy,
# letterboxed square, swap). Same window (800x600) and render area, sound
# off, LENGTH seconds of demo time each (default 12), alternating, ROUNDS times
# (default 3). The frame time is the inverse of the `bench 1` score; the
# ratio is busy over bare, median of the rounds. Then one run of the busy
# scene with `bench 2` prints each section type's render cost per frame.
# Usage: bench/scene_cost.sh [PLAYER...] (default build/demoplayer, built
# when missing); with several players (a build from before a change, then
# the current one) each gets its ratio, rounds interleaved, and the last one
# prints the cost table.
set -e
. "$(dirname "$0")/common.sh"
SECONDS_EACH=${LENGTH:-12}
ROUNDS=${ROUNDS:-3}
players=("$@")
if [ ${#players[@]} -eq 0 ]; then
    players=("$(pwd)/$BUILD/demoplayer")
    [ -x "${players[0]}" ] || make player BUILD="$BUILD" >&2
fi
dir=$(mktemp -d /tmp/scene-cost-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"

globals() { # $1: bench value
    printf '%s\n' "gl_fullscreen 0" "gl_width 800" "gl_height 600" "sound 0" "bench $1" \
        "demo_end $SECONDS_EACH" "[loading]" "start 0" "end 0.01" "param 1 1 1 1" \
        "string data/images/loading_back.tga" "string data/images/loading_front.tga" \
        "[genCamera]" "start 0" "end 1000" "layer 1" "spline data/splines/orbit.spl"
}
draw3ds() { # style params model [image]
    printf '%s\n' "[genDraw3DS]" "start 0" "end 1000" "layer 2" "param $2" "string $1" \
        "string data/3ds/" "string $3"
    [ -z "$4" ] || echo "string $4"
    echo "spline data/splines/${3%.3ds}.spl"
}
busy() {
    globals "$1"
    draw3ds Mixed "1 0 1 1 1  1 1  -1 0" knot.3ds
    draw3ds Cell "2 1 0 0 0  1 1  -1 0" column.3ds data/3ds/cell.tga
    draw3ds Wireframe "1.5 1 0.3 0.9 1  1 1  -1 0" knot.3ds
    printf '%s\n' "[efxBlackWhite]" "start 0" "end 1000" "layer 8" "param 0.5 0.5" \
        "[efxFader]" "start 0" "end 1000" "layer 9" "param 1 1 1 0.2  1 1 1 0.2"
}
globals 1 >"$dir/bare.txt"
busy 1 >"$dir/busy.txt"
busy 2 >"$dir/busy2.txt"

score() { # player script
    (cd "$dir" && "$1" "$2" 2>/dev/null | sed -n 's/^Score: \([0-9.]*\).*/\1/p' | head -1)
}

echo "== Busy 3D scene against the bare frame, 800x600, ${SECONDS_EACH} s each, $ROUNDS rounds =="
for round in $(seq "$ROUNDS"); do
    for p in "${!players[@]}"; do
        bare=$(score "${players[$p]}" bare.txt)
        scene=$(score "${players[$p]}" busy.txt)
        echo "$p $bare $scene"
    done
done | awk -v names="${players[*]}" "$MEDIAN_AWK"'
    function ms(score) { return 1000 * 10000 / (60 * score) } # the score is 10000 at 60 f/s
    { k = ++n[$1]; b[$1, k] = ms($2); s[$1, k] = ms($3); r[$1, k] = ms($3) / ms($2) }
    END {
        split(names, name, " ")
        printf "%-44s %9s %9s %11s\n", "player", "bare ms", "scene ms", "scene/bare"
        for (p = 0; p in n; p++) {
            k = n[p]
            for (i = 1; i <= k; i++) { x[i] = b[p, i]; y[i] = s[p, i]; z[i] = r[p, i] }
            printf "%-44s %9.2f %9.2f %11.2f\n", name[p + 1], median(x, k), median(y, k), median(z, k)
        }
    }'
echo
echo "== Render cost per section type in the busy scene (bench 2, ms per frame) =="
(cd "$dir" && "${players[-1]}" busy2.txt 2>/dev/null | tail -n +2)
