#!/bin/bash
# Render cost per frame of each part of a demo, from `bench 2`: every part
# (the `; ---- A-B name` banners of the script) is played alone from half a
# second past A to B, sound off, and its cost is the sum of the mean render
# times per frame of the section types it uses; the worst is the largest
# single worst time. The half second leaves out the sections of a frame or
# two that open a part (a clearing warp at the cut): a type's mean counts
# only the frames it drew, so one such frame would weigh as much as the
# part's steady work. With several demo folders (each holding
# data/script.txt, e.g. an older version of the demo and this one) the
# parts run interleaved, one folder after the other, so a busy machine
# weighs on both alike; with ROUNDS (default 1) each part runs that many
# times, interleaved too, and the median counts. The costliest part of each
# folder comes last.
# Usage: [ROUNDS=N] bench/part_cost.sh [DEMO-FOLDER...] (default: this checkout)
set -e
cd "$(dirname "$0")/.."
if [ -z "$DISPLAY" ]; then
    exec scripts/with-display.sh "$0" "$@"
fi
PLAYER=${PLAYER:-$(pwd)/build/demoplayer}
ROUNDS=${ROUNDS:-1}
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$(pwd)")
tmp=$(mktemp -d /tmp/part-cost-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

parts() { # folder: "A B name" a line
    sed -n 's/^; -\{8,\} *\([0-9.]*\)-\([0-9.]*\) *\(.*\)$/\1 \2 \3/p' "$1/data/script.txt"
}

cost() { # folder start end: prints "sum-of-means worst"
    awk -v a="$(awk -v a="$2" 'BEGIN { print a + 0.5 }')" -v b="$3" 'BEGIN { done = 0 }
        /^\[/ && !done { print "bench 2\nsound 0\nrecord 0\nloop 0\ndemo_start " a "\ndemo_end " b; done = 1 }
        { print }' "$1/data/script.txt" >"$tmp/demo.txt"
    (cd "$1" && "$PLAYER" "$tmp/demo.txt" >"$tmp/out.txt" 2>&1) || {
        cat "$tmp/out.txt" >&2
        exit 1
    }
    # one line a section type after the score: NAME mean MEAN ms worst WORST ms
    awk '/^Score/ { on = 1; next }
        on { for (i = 1; i < NF; i++) { if ($i == "mean") m += $(i + 1); if ($i == "worst" && $(i + 1) > w) w = $(i + 1) } }
        END { printf "%.2f %.2f\n", m, w }' "$tmp/out.txt"
}

declare -A best bestpart means worsts
maxparts=0
for f in "${folders[@]}"; do
    n=$(parts "$f" | wc -l)
    [ "$n" -gt "$maxparts" ] && maxparts=$n
done
median() { # numbers on standard input
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-40s %-24s %10s %10s\n' folder part "mean ms" "worst ms"
for ((k = 1; k <= maxparts; k++)); do
    means=() worsts=()
    for ((r = 1; r <= ROUNDS; r++)); do
        for f in "${folders[@]}"; do
            line=$(parts "$f" | sed -n "${k}p")
            [ -n "$line" ] || continue
            read -r a b name <<<"$line"
            read -r mean worst <<<"$(cost "$f" "$a" "$b")"
            means[$f]+="$mean "
            worsts[$f]+="$worst "
        done
    done
    for f in "${folders[@]}"; do
        line=$(parts "$f" | sed -n "${k}p")
        [ -n "$line" ] || continue
        read -r a b name <<<"$line"
        mean=$(tr ' ' '\n' <<<"${means[$f]}" | grep . | median)
        worst=$(tr ' ' '\n' <<<"${worsts[$f]}" | grep . | median)
        printf '%-40s %-24s %10s %10s\n' "$f" "$a-$b $name" "$mean" "$worst"
        if [ -z "${best[$f]}" ] || awk -v x="$mean" -v y="${best[$f]}" 'BEGIN { exit !(x > y) }'; then
            best[$f]=$mean
            bestpart[$f]="$a-$b $name"
        fi
    done
done
for f in "${folders[@]}"; do
    printf 'costliest part of %s: %s, %s ms a frame\n' "$f" "${bestpart[$f]}" "${best[$f]}"
done
