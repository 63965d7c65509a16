#!/bin/bash
# What a paused player costs: the default demo started paused at 10 s
# (--paused --at 10), then its CPU time (user + system, from /proc) over
# SECONDS seconds (default 5) of standing still, as a share of one core.
# The same player playing over the same span is printed beside it as the
# reference. Usage: bench/paused_idle.sh [SCRIPT] (default data/script.txt)
set -e
. "$(dirname "$0")/common.sh"
SCRIPT=${1:-data/script.txt}
SPAN=${SECONDS_PAUSED:-5}
PLAYER="$(pwd)/$BUILD/demoplayer"
[ -x "$PLAYER" ] || make player BUILD="$BUILD" >&2
dir=$(mktemp -d /tmp/paused-idle-XXXXXX)
trap 'rm -rf "$dir"' EXIT
ln -s "$(pwd)/data" "$dir/data"
cp "$SCRIPT" "$dir/script.txt"
ticks=$(getconf CLK_TCK)

cpu_ticks() { # pid: user + system time in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

core_share() { # options...: share of a core over SPAN s, from the first frame on
    local fifo="$dir/fifo" pid line a b
    rm -f "$fifo"
    mkfifo "$fifo"
    (cd "$dir" && SDL_AUDIODRIVER=dummy DEMOPLAYER_TRACE_START=1 exec "$PLAYER" "$@" script.txt 2>"$fifo" >/dev/null) &
    pid=$!
    exec 3<"$fifo" # kept open until the player ends: a write to a closed pipe would stop it
    while IFS= read -r line <&3; do [ "$line" = "First frame" ] && break; done
    a=$(cpu_ticks "$pid")
    sleep "$SPAN"
    b=$(cpu_ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exec 3<&-
    awk -v a="$a" -v b="$b" -v t="$ticks" -v s="$SPAN" 'BEGIN { printf "%.1f%%\n", 100 * (b - a) / t / s }'
}

echo "== CPU over ${SPAN} s from the first frame, $SCRIPT at 10 s =="
echo "paused   $(core_share --paused --at 10) of a core"
echo "playing  $(core_share --at 10) of a core"
