#!/bin/bash
# Frame recording throughput, measured two ways:
# 1. The TGA writers alone on 512x512 frames (bench/tga_bench.cpp): ours
#    from RGB pixels, ours from the file's byte order as recording gives it
#    (oursbgr) and stb_image_write, median CPU time per frame and the ratios.
# 2. Whole runs of build/demoplayer recording FRAMES frames of a 512x512 render
#    area: without a video folder (the bare frame loop), uncompressed and
#    run-length encoded, interleaved. The cost of writing is the CPU time
#    (user + system, all threads) a run takes beyond the bare one: wall time
#    on a shared machine is mostly other people's work. The frames are what
#    the program draws (the cleared render area), so the encoded run is the
#    flat case.
# Usage: bench/record_throughput.sh [FRAMES] (default 500), after a build;
# WRITERS=0 skips part 1.
set -e
. "$(dirname "$0")/common.sh"
FRAMES=${1:-500}
PLAYER="$(pwd)/$BUILD/demoplayer"
# From a fresh clone: build what is missing first.
if [ ! -x "$PLAYER" ] || [ ! -x "$BUILD/bench/demo_bench" ]; then
    make bench-build BUILD="$BUILD" >&2
fi

# Part 1: a table of the writers, paired by mode, frame and sink.
writers() {
    echo "== TGA writers on 512x512 frames (median of 5, CPU time) =="
    "$BUILD/bench/demo_bench" --benchmark_filter='^Tga/' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '
        /_median"?,/ {
            name = $1; gsub(/"/, "", name); sub(/\/real_time_median$/, "", name)
            split(name, part, "/") # Tga writer mode frame sink
            key = part[3] "/" part[4] "/" part[5]
            ns = $4 * ($5 == "us" ? 1000 : $5 == "ms" ? 1000000 : 1)
            t[part[2], key] = ns
            if (!(key in seen)) { seen[key] = 1; order[++n] = key }
        }
        END {
            printf "%-22s %13s %13s %13s %9s %9s\n", "mode/frame/sink", "ours ns/f",
                "oursbgr ns/f", "stb ns/f", "stb/ours", "stb/bgr"
            for (i = 1; i <= n; i++) {
                k = order[i]; o = t["ours", k]; b = t["oursbgr", k]; s = t["stb", k]
                printf "%-22s %13.0f %13s %13s %9s %9s\n", k, o, b ? sprintf("%.0f", b) : "-",
                    s ? sprintf("%.0f", s) : "-", s ? sprintf("%.2f", s / o) : "-",
                    s && b ? sprintf("%.2f", s / b) : "-"
            }
        }'
    echo
}

# A 4x4 grey 24-bit TGA for the loading section's two pictures.
write_tga() {
    printf '\000\000\002\000\000\000\000\000\000\000\000\000\004\000\004\000\030\000' >"$1"
    for _ in $(seq 16); do
        printf '\100\100\100' >>"$1"
    done
}

# Part 2: runs the demo in a fresh folder; prints "wall cpu files" (seconds).
run_demo() { # $1: none | raw | rle
    local dir compress=0 end times files=0 TIMEFORMAT='%R %U %S'
    dir=$(mktemp -d /tmp/record-bench-XXXXXX)
    # the player loads its debug font from the working directory
    mkdir -p "$dir/data/fonts"
    cp data/fonts/font.tga "$dir/data/fonts/"
    write_tga "$dir/back.tga"
    write_tga "$dir/front.tga"
    [ "$1" = rle ] && compress=1
    [ "$1" = none ] || mkdir "$dir/video"
    end=$(awk -v f="$FRAMES" 'BEGIN { printf "%.4f", (f - 1.5) / 25 }')
    printf '%s\n' "gl_fullscreen 0" "gl_width 512" "gl_height 512" "gl_rttWidth 512" \
        "gl_rttHeight 512" "sound 0" "record 1" "record_fps 25" "compress_tga $compress" \
        "[loading]" "start 0" "end $end" "param 1 1 1 1" "string back.tga" \
        "string front.tga" >"$dir/s.txt"
    times=$({ time (cd "$dir" && "$PLAYER" s.txt >/dev/null 2>err.txt; echo $? >rc); } 2>&1)
    if [ "$(cat "$dir/rc")" != 0 ]; then
        echo "the player failed: $(cat "$dir/err.txt")" >&2
        rm -rf "$dir"
        exit 1
    fi
    [ -d "$dir/video" ] && files=$(ls "$dir/video" | wc -l)
    rm -rf "$dir"
    echo "$times $files" | awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }'
}

[ "${WRITERS:-1}" = 0 ] || writers

echo "== Recording runs of build/demoplayer, $FRAMES frames of 512x512 (least CPU of 3) =="
for round in 1 2 3; do
    for kind in none raw rle; do
        echo "$kind $round $(run_demo $kind)"
    done
done | awk '
    { if (!($1 in cpu) || $4 < cpu[$1]) { wall[$1] = $3; cpu[$1] = $4; files[$1] = $5 } }
    END {
        printf "%-6s %8s %8s %7s %14s %16s %10s\n", "video", "wall s", "CPU s", "files",
            "frames/s wall", "write CPU ms/f", "writes/s"
        frames = files["raw"]
        split("none raw rle", kinds, " ")
        for (i = 1; i <= 3; i++) {
            k = kinds[i]; extra = cpu[k] - cpu["none"]
            printf "%-6s %8.3f %8.3f %7d %14.1f %16s %10s\n", k, wall[k], cpu[k], files[k],
                frames / wall[k], k == "none" ? "-" : sprintf("%.2f", extra * 1000 / frames),
                k == "none" || extra <= 0 ? "-" : sprintf("%.0f", frames / extra)
        }
    }'
