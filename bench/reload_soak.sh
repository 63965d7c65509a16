#!/bin/bash
# Reload soak: one player under --watch, paused at 10 s on a demo, takes
# SAVES saves (default 50) renamed over its script, each moving every
# section to another layer so that all of them load again, every fifth with
# a fault (an unknown variable) that the player refuses. It prints the
# player's resident memory after the first ten saves and after the last, and
# the difference: what fifty reloads keep that one does not.
# Usage: bench/reload_soak.sh [SAVES] [SCRIPT]   (defaults: 50, data/script.txt)
# Environment: PLAYER (default build/demoplayer; build-asan/demoplayer from
# `make asan` runs the saves under the sanitizers, which report a leak at the
# end, its verdict the script's status; bench/lsan.supp leaves out the X
# library's own), TIMEOUT (seconds to wait for a reload's line, default 60),
# KEEP_LOG (a file to keep the player's standard error in, when it leaks).
set -e
. "$(dirname "$0")/common.sh"
SAVES=${1:-50}
SCRIPT=${2:-data/script.txt}
PLAYER=$(realpath "${PLAYER:-$BUILD/demoplayer}")
TIMEOUT=${TIMEOUT:-60}
[ -x "$PLAYER" ] || { echo "no player at $PLAYER" >&2; exit 2; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/bench/lsan.supp}

dir=$(mktemp -d /tmp/reload-soak-XXXXXX)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
ln -s "$(pwd)/data" "$dir/data"
grep -v -E '^(sound|demo_name)[[:space:]]' "$SCRIPT" >"$dir/base.txt"
# A window title of its own: the player is ended by Escape typed into it.
title=reload-soak-$$

# The script with every `layer N` line set to N + SHIFT (a missing layer
# line is layer 0 and stays).
version() { # shift faulty
    {
        echo "sound 0"
        echo "demo_name $title"
        [ "$2" = 1 ] && echo "no_such_variable 1"
        awk -v shift="$1" '/^layer[ \t]/ { print "layer", $2 + shift; next } { print }' "$dir/base.txt"
    } >"$dir/script.new"
    mv "$dir/script.new" "$dir/script.txt"
}

wait_line() { # count text: until the log holds `text` count times
    local waited=0
    until [ "$(grep -c -F -- "$2" "$dir/err.log")" -ge "$1" ]; do
        kill -0 "$pid" 2>/dev/null || { echo "the player ended:" >&2; tail "$dir/err.log" >&2; exit 1; }
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -lt $((TIMEOUT * 20)) ] || { echo "no '$2' after $TIMEOUT s" >&2; exit 1; }
    done
}

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }

version 0 0
(cd "$dir" && SDL_AUDIODRIVER=dummy DEMOPLAYER_TRACE_START=1 exec "$PLAYER" --watch --paused --at 10 script.txt >/dev/null 2>"$dir/err.log") &
pid=$!
wait_line 1 "First frame"
clean=0
faulty=0
for i in $(seq 1 "$SAVES"); do
    if [ $((i % 5)) = 0 ]; then
        faulty=$((faulty + 1))
        version $((i % 2)) 1
        wait_line "$faulty" "has faults; going on with the old one"
    else
        clean=$((clean + 1))
        version $((i % 2)) 0
        wait_line "$clean" "reloaded in"
    fi
    [ "$i" = 10 ] && after10=$(rss_kb)
done
last=$(rss_kb)
echo "== $SAVES reloads of $SCRIPT under --watch ($clean clean, $faulty faulty), resident memory =="
echo "after 10 saves      $after10 kB"
echo "after $SAVES saves      $last kB"
echo "growth              $((last - after10)) kB over $((SAVES - 10)) saves"
# The sanitizers' leak report comes as the player quits; a signal would end
# it at once, without one.
window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
if [ -n "$window" ]; then
    xdotool keydown --window "$window" Escape 2>/dev/null
else
    echo "no window titled $title to quit: no leak check" >&2
    exit 1
fi
wait "$pid" 2>/dev/null || true
pid=
# Left alone, the suppressed library's blocks still show as indirect ones.
if grep -q "^Direct leak" "$dir/err.log"; then
    grep -E "ERROR|SUMMARY" "$dir/err.log"
    [ -n "$KEEP_LOG" ] && cp "$dir/err.log" "$KEEP_LOG"
    exit 1
fi
