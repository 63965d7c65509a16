#!/bin/bash
# What a reload costs against a launch, and whether it follows what changed
# rather than the demo's length. All figures are wall time, medians of ROUNDS
# (default 3), on $EPOCHREALTIME:
#  - launch: a fresh player (--paused --at AT, AT default 10) from just before
#    the spawn to its first timeline frame on screen (DEMOPLAYER_TRACE_START);
#  - reload: one player under --watch at the same place; the script with one
#    value changed (the first param of the first section on screen at AT,
#    alternating between its own value and another, so every save is a real
#    change) is written beside the script and renamed over it, timed from
#    just before the rename to the first frame of the new demo
#    (DEMOPLAYER_TRACE_RELOAD); the player's own "reloaded in" figure is
#    printed beside;
#  - the same on a long demo: the script's sections repeated COPIES times
#    (default 10) in time over the track concatenated as often
#    (bench/long_demo.py), its launch printed for information.
# The reload is compared with the launch, the long reload with the short one.
# Usage: bench/reload.sh [SCRIPT] (default data/script.txt)
# Environment: ROUNDS=3, AT=10, COPIES=10, LENGTH=72 (the script's length in
# seconds, the shift between copies), TIMEOUT=60 (seconds to wait for any
# line before giving up), SETTLE=1 (seconds between saves), BUILD=build.
set -e
export LC_ALL=C # a decimal point in $EPOCHREALTIME
. "$(dirname "$0")/common.sh"
SCRIPT=${1:-data/script.txt}
ROUNDS=${ROUNDS:-3}
AT=${AT:-10}
COPIES=${COPIES:-10}
LENGTH=${LENGTH:-72}
TIMEOUT=${TIMEOUT:-60}
SETTLE=${SETTLE:-1}
PLAYER="$(pwd)/$BUILD/demoplayer"
[ -x "$PLAYER" ] || make player BUILD="$BUILD" >&2
command -v ffmpeg >/dev/null || { echo "reload.sh: ffmpeg is needed for the long demo's music" >&2; exit 2; }

dir=$(mktemp -d /tmp/reload-XXXXXX)
pid=
stop_player() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=
    fi
    exec 3<&-
}
trap 'stop_player; rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
ln -s "$(pwd)/data" "$dir/data"

fail() {
    echo "reload.sh: $*" >&2
    if [ -s "$dir/player.log" ]; then
        echo "the player's last lines:" >&2
        tail -n 5 "$dir/player.log" >&2
    fi
    exit 1
}

# Starts the player in $dir on script $1 with options $2..., its standard
# error on fd 3 (kept open until it ends: a write to a closed pipe would stop
# it). Sets pid and started (the time just before the spawn).
start_player() {
    local script=$1 fifo="$dir/fifo"
    shift
    rm -f "$fifo" "$dir/player.log"
    mkfifo "$fifo"
    started=$EPOCHREALTIME
    (cd "$dir" && SDL_AUDIODRIVER=dummy DEMOPLAYER_TRACE_START=1 DEMOPLAYER_TRACE_RELOAD=1 \
        exec "$PLAYER" "$@" "$script" 2>"$fifo" >/dev/null) &
    pid=$!
    exec 3<"$fifo"
}

# Reads the player's lines until one equal to $1, within TIMEOUT s; the
# player's own "reloaded in N ms" is kept in reported. Sets seen to the time
# the line was read.
wait_line() {
    local want=$1 line left deadline=$((${EPOCHREALTIME%.*} + TIMEOUT))
    while :; do
        left=$((deadline - ${EPOCHREALTIME%.*}))
        [ "$left" -gt 0 ] || fail "no '$want' within $TIMEOUT s"
        if IFS= read -r -t "$left" line <&3; then
            [ "$line" = "$want" ] && break
            echo "$line" >>"$dir/player.log"
            case $line in
            *": reloaded in "*" ms") reported=${line##*reloaded in } reported=${reported% ms} ;;
            esac
        elif [ $? -gt 128 ]; then
            fail "no '$want' within $TIMEOUT s"
        else
            fail "the player ended before '$want'"
        fi
    done
    seen=$EPOCHREALTIME
}

elapsed_ms() { # from $1 to $2, both $EPOCHREALTIME
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}

median() { # numbers...
    printf '%s\n' "$@" | awk "$MEDIAN_AWK"'{ v[++n] = $1 } END { printf "%.1f", median(v, n) }'
}

ratio() { # a b
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# launch SCRIPT: result, the median ms from spawn to the first frame over
# ROUNDS players (no subshells here: the exit trap must see the player)
launch() {
    local times=() round
    for round in $(seq "$ROUNDS"); do
        start_player "$1" --paused --at "$AT"
        wait_line "First frame"
        times+=("$(elapsed_ms "$started" "$seen")")
        stop_player
    done
    echo "launch $1: ${times[*]} ms" >&2
    result=$(median "${times[@]}")
}

# The two versions a save alternates between: the script as it is, and the
# same with the first param of the first section on screen at AT (other
# than the music and the loading screen) raised by 0.01.
versions() { # script
    cp "$dir/$1" "$dir/$1.a"
    awk -v at="$AT" '
        /^\[/ { name = $1; start = ""; end = ""; first = NR }
        done || name == "[loading]" || name == "[genSound]" { print; next }
        $1 == "start" { start = $2 }
        $1 == "end" { end = $2 }
        $1 == "param" && start != "" && end != "" && start + 0 <= at + 0 && at + 0 < end + 0 {
            sub(/param[ \t]+[^ \t]+/, "param " $2 + 0.01); done = 1
        }
        { print }
        END { if (!done) exit 1 }' "$dir/$1" >"$dir/$1.b" ||
        fail "$1: no section with a param line before its start and end on screen at $AT s"
    cmp -s "$dir/$1.a" "$dir/$1.b" && fail "$1: the edit changed nothing"
    diff "$dir/$1.a" "$dir/$1.b" | sed -n 's/^> /changed: /p' >&2
}

# reload SCRIPT: result, the median ms from the rename to the new demo's
# first frame, one player, ROUNDS saves; own, the player's own figure
reload() {
    local script=$1 times=() owns=() round next
    versions "$script"
    start_player "$script" --watch --paused --at "$AT"
    wait_line "First frame"
    for round in $(seq "$ROUNDS"); do
        sleep "$SETTLE"
        next=$([ $((round % 2)) = 1 ] && echo b || echo a)
        cp "$dir/$script.$next" "$dir/$script.new"
        reported=
        local before=$EPOCHREALTIME
        mv "$dir/$script.new" "$dir/$script"
        wait_line "Reload frame"
        times+=("$(elapsed_ms "$before" "$seen")")
        owns+=("${reported:-?}")
    done
    stop_player
    echo "reload $script: ${times[*]} ms (the player's own: ${owns[*]} ms)" >&2
    own=$(median "${owns[@]}")
    result=$(median "${times[@]}")
}

cp "$SCRIPT" "$dir/short.txt"
music=$(awk '$1 == "[genSound]" { on = 1 } on && $1 == "string" { print $2; exit }' "$SCRIPT")
[ -n "$music" ] || fail "$SCRIPT has no [genSound] block with its music"
for k in $(seq "$COPIES"); do echo "file '$(pwd)/$music'"; done >"$dir/music.list"
ffmpeg -nostdin -loglevel error -f concat -safe 0 -i "$dir/music.list" -c copy "$dir/long.ogg" ||
    fail "ffmpeg could not concatenate $music"
bench/long_demo.py "$SCRIPT" long.ogg "$COPIES" "$LENGTH" >"$dir/long.txt"
sections=$(grep -c '^\[' "$dir/long.txt")

echo "== Reload against launch: $SCRIPT paused at $AT s, and the same sections $COPIES times over $((COPIES * LENGTH)) s ($sections sections); wall ms, median of $ROUNDS =="
launch short.txt
launch_short=$result
echo "launch        $launch_short ms   (fresh player to its first frame)"
reload short.txt
reload_short=$result own_short=$own
echo "reload        $reload_short ms   (rename to the new demo's first frame; the player's own: $own ms)   $(ratio "$reload_short" "$launch_short") of the launch"
launch long.txt
launch_long=$result
echo "long launch   $launch_long ms   (for information)"
reload long.txt
reload_long=$result
echo "long reload   $reload_long ms   (the player's own: $own ms)   $(ratio "$reload_long" "$reload_short") of the short reload"
echo "summary: reload $reload_short ms / launch $launch_short ms = $(ratio "$reload_short" "$launch_short") (target <= 0.3)"
echo "summary: long reload $reload_long ms / reload $reload_short ms = $(ratio "$reload_long" "$reload_short") (target <= 1.5); the player's own: $own ms / $own_short ms; long launch $launch_long ms"
