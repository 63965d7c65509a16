#!/bin/bash
# Soak run: plays a demo looping for a number of passes and prints the
# player's resident memory after each pass, so that memory that grows from
# pass to pass shows. The player prints a line at every looping restart when
# DEMOPLAYER_TRACE_RESTART is set; this script reads those lines.
#
# Usage: bench/soak.sh [PASSES] [SCRIPT]   (defaults: 10, data/script.txt)
# Environment: PLAYER (default build/demoplayer; build-asan/demoplayer from
# `make asan` adds the sanitizers), SOAK_END (seconds a pass plays; by
# default the script's own end: the whole demo), SOAK_RECORD (1, the default: the fixed recording clock without a video
# folder, so a pass takes as long as drawing its frames; 0: real time).
# Run from the folder that holds data/.
set -e
cd "$(dirname "$0")/.."
if [ -z "$DISPLAY" ]; then
    exec scripts/with-display.sh "$0" "$@"
fi
PASSES=${1:-10}
SCRIPT=${2:-data/script.txt}
PLAYER=${PLAYER:-build/demoplayer}
SOAK_END=${SOAK_END:-}
SOAK_RECORD=${SOAK_RECORD:-1}

# AddressSanitizer keeps freed memory in quarantine (up to 256 MB), which
# reads as growth from pass to pass; the soak measures without it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=0}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The soak's own globals go after the script's globals (a later line wins)
# and before its first section.
awk -v end="$SOAK_END" -v record="$SOAK_RECORD" '
    !done && /^\[/ {
        print "loop 1"; print "gl_fullscreen 0"; print "sound 0"
        if (end != "") print "demo_end " end
        if (record == 1) print "record 1"
        done = 1
    }
    { print }' "$SCRIPT" >"$work/script.txt"

mkfifo "$work/err"
DEMOPLAYER_TRACE_RESTART=heap "$PLAYER" "$work/script.txt" >/dev/null 2>"$work/err" &
pid=$!

pass=0
first=
second=
while IFS= read -r line; do
    case "$line" in
    Restart\ *)
        pass=$((pass + 1))
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
        first=${first:-$rss}
        [ "$pass" -eq 2 ] && second=$rss
        echo "pass $pass: resident $rss kB;${line#*:}"
        [ "$pass" -ge "$PASSES" ] && break
        ;;
    "Warning: record 1 without a video/ folder"*) ;; # asked for
    *) echo "$line" >&2 ;;
    esac
done <"$work/err"

if [ "$pass" -lt "$PASSES" ]; then
    wait "$pid" && status=0 || status=$?
    echo "soak: the player ended after $pass passes (status $status)" >&2
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "soak: $PASSES passes, resident $first kB after the first, $rss kB after the last" \
    "(a change of $((rss - first)) kB; $((rss - ${second:-$rss})) kB from the second)"
