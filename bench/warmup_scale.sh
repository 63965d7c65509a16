#!/bin/bash
# The loading warm-up against the timeline's length: the default demo's
# loading section plus N faders (a type that takes part in the warm-up), each
# on a layer of its own, one starting every 0.04 s and each running SPAN s
# (default 1), so that about 25 overlap at any time: N moments of about 25
# sections each, work that grows as N. For N = 250, 1000 and 2000,
# build/bench/warmup_time times the warm-up of a recording (MODE=live for
# live play's, where waiting for each section to finish dominates) in ROUNDS
# processes (default 3) of 3 warm-ups each, and prints the median of all and
# the ratios 1000/250 and 2000/1000: 4 and 2 when the time grows as N.
# Usage: bench/warmup_scale.sh [TOOL...] (default build/bench/warmup_time;
# several tools, e.g. one built from an earlier commit, take turns on the
# same scripts).
set -e
. "$(dirname "$0")/common.sh"
ROUNDS=${ROUNDS:-3}
SPAN=${SPAN:-1}
MODE=${MODE:-record}
tools=()
for t in "$@"; do tools+=("$(realpath "$t")"); done
[ ${#tools[@]} -ge 1 ] || tools=("$(pwd)/$BUILD/bench/warmup_time")
dir=$(mktemp -d /tmp/warmup-scale-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"
export MESA_SHADER_CACHE_DISABLE=true
sizes="250 1000 2000"
for n in $sizes; do
    {
        # the globals and the first section, which must be the loading one
        awk '/^\[/ { if (++sections > 1) exit } { print }' data/script.txt
        awk -v n="$n" -v span="$SPAN" 'BEGIN {
            for (i = 0; i < n; i++)
                printf "[efxFader]\nstart %.2f\nend %.2f\nlayer %d\nparam 0 0 0 0 0 0 0 0.5\n",
                    i * 0.04, i * 0.04 + span, i + 1
        }'
    } >"$dir/$n.txt"
done

echo "== Warm-up ($MODE) of the loading section plus N faders of $SPAN s, one every 0.04 s on its own layer: median of $ROUNDS x 3 (ms) =="
for round in $(seq "$ROUNDS"); do
    for t in "${!tools[@]}"; do
        for n in $sizes; do
            (cd "$dir" && "${tools[$t]}" $n.txt 3 $MODE) | sed -n "s/^warm-up \([0-9.]*\) ms/$t $n \1/p"
        done
    done
done | awk -v names="${tools[*]}" "$MEDIAN_AWK"'
    { k = ++n[$1, $2]; v[$1, $2, k] = $3 }
    END {
        split(names, name, " ")
        printf "%-44s %9s %9s %9s %10s %10s\n", "tool", "250", "1000", "2000", "1000/250", "2000/1000"
        for (t = 0; (t, 250) in n; t++) {
            split("250 1000 2000", size, " ")
            for (s = 1; s <= 3; s++) {
                k = n[t, size[s]]
                for (i = 1; i <= k; i++) x[i] = v[t, size[s], i]
                m[s] = median(x, k)
            }
            printf "%-44s %9.1f %9.1f %9.1f %10.2f %10.2f\n", name[t + 1], m[1], m[2], m[3], m[2] / m[1], m[3] / m[2]
        }
    }'
