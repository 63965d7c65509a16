#!/bin/bash
# Start-up of the default demo against a script with only its loading
# section, same binary, same window: wall time from launch to the first
# timeline frame, which the player marks with a line on standard error when
# DEMOPLAYER_TRACE_START is set (the player is stopped there). Runs the two
# alternately ROUNDS times (default 5) and prints the medians and their
# ratio. Music is decoded as the script asks (no sound device is needed:
# SDL's dummy audio without a display). Beside the times it prints the
# memory each had touched by then (peak resident set): on a virtual machine
# that hands out fresh pages slowly, much of the gap is there.
# Usage: bench/startup.sh [SCRIPT] (default data/script.txt)
set -e
. "$(dirname "$0")/common.sh"
SCRIPT=${1:-data/script.txt}
ROUNDS=${ROUNDS:-5}
PLAYER="$(pwd)/$BUILD/demoplayer"
[ -x "$PLAYER" ] || make player BUILD="$BUILD" >&2
dir=$(mktemp -d /tmp/startup-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"
cp "$SCRIPT" "$dir/full.txt"
# the globals and the first section, which must be the loading one
awk '/^\[/ { if (++sections > 1) exit } { print }' "$SCRIPT" >"$dir/loading.txt"
grep -q '^\[loading\]' "$dir/loading.txt" || { echo "the script's first section is not [loading]" >&2; exit 2; }

seconds_to_first_frame() { # script
    local fifo="$dir/fifo" start end pid line peak
    rm -f "$fifo"
    mkfifo "$fifo"
    start=$(date +%s.%N)
    (cd "$dir" && DEMOPLAYER_TRACE_START=1 exec "$PLAYER" "$1" 2>"$fifo" >/dev/null) &
    pid=$!
    while IFS= read -r line; do [ "$line" = "First frame" ] && break; done <"$fifo"
    end=$(date +%s.%N)
    peak=$(awk '/^VmHWM:/ { print $2 / 1024 }' "/proc/$pid/status" 2>/dev/null)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v a="$start" -v b="$end" -v m="${peak:-0}" 'BEGIN { printf "%.3f %.0f\n", b - a, m }'
}

echo "== Start-up to the first timeline frame: $SCRIPT against its loading section alone, $ROUNDS rounds =="
for round in $(seq "$ROUNDS"); do
    echo "full $(seconds_to_first_frame full.txt)"
    echo "loading $(seconds_to_first_frame loading.txt)"
done | awk "$MEDIAN_AWK"'
    { v[$1, ++n[$1]] = $2; mem[$1, n[$1]] = $3 }
    END {
        for (i = 1; i <= n["full"]; i++) {
            f[i] = v["full", i]; l[i] = v["loading", i]; q[i] = f[i] / l[i]
            fm[i] = mem["full", i]; lm[i] = mem["loading", i]
        }
        printf "script         %7.2f s (median)\nloading alone  %7.2f s\nratio          %7.2f (median of the rounds'"'"' ratios)\n", median(f, n["full"]), median(l, n["loading"]), median(q, n["full"])
        printf "memory touched by the first frame: %.0f MB against %.0f MB (medians of the peak resident set)\n", median(fm, n["full"]), median(lm, n["loading"])
    }'
