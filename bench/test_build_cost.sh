#!/bin/bash
# What the default build (the player, its library and the tests: `make test`)
# costs beyond the player alone (`make run`). Two fresh build folders in a
# temporary folder, ccache off, JOBS=2 parallel jobs: the player alone in one,
# the default build in the other. Prints the CPU time (user + system of
# every compiler and linker) of each, and the ratio of what the default
# build adds to the player's own cost. CPU time, not wall time: the machine
# is shared, and others' work stretches the wall clock but not our CPU time.
# Usage: bench/test_build_cost.sh   (TYPE=build type, default RelWithDebInfo)
set -e
cd "$(dirname "$0")/.."
TYPE=${TYPE:-RelWithDebInfo}
JOBS=${JOBS:-2}
work=$(mktemp -d /tmp/test-build-cost-XXXXXX)
trap 'rm -rf "$work"' EXIT
export CCACHE_DISABLE=1

# build FOLDER [TARGET]: configures, builds, prints "CPU-SECONDS WALL-SECONDS".
build() {
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$TYPE" -DDEMO_CCACHE=OFF >"$1.configure.log" 2>&1 ||
        { cat "$1.configure.log" >&2; exit 1; }
    if grep -q '^CMAKE_CXX_COMPILER_LAUNCHER:.*ccache' "$1/CMakeCache.txt"; then
        echo "ccache is still the launcher in $1" >&2
        exit 1
    fi
    local TIMEFORMAT='%U %S %R' target=()
    [ -n "$2" ] && target=(--target "$2")
    { time cmake --build "$1" -j"$JOBS" "${target[@]}" >"$1.log" 2>&1; } 2>"$1.time" ||
        { tail -30 "$1.log" >&2; exit 1; }
    awk '{ printf "%.1f %.0f\n", $1 + $2, $3 }' "$1.time"
}

echo "Building the player alone, then the default build ($TYPE, -j$JOBS, no ccache)..."
result=$(build "$work/player" demoplayer)
read -r player playerWall <<<"$result"
result=$(build "$work/default")
read -r all allWall <<<"$result"
awk -v p="$player" -v pw="$playerWall" -v a="$all" -v aw="$allWall" 'BEGIN {
    printf "player alone:      %7.1f s CPU (%d s wall)\n", p, pw
    printf "default build:     %7.1f s CPU (%d s wall)\n", a, aw
    printf "beyond the player: %7.1f s CPU, %.2f x the player\n", a - p, (a - p) / p
}'
