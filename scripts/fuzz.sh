#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each one for
# a bounded time (FUZZ_SECONDS, default 60) from its committed seed corpus.
# New inputs go to build-fuzz/corpus, crash inputs to build-fuzz/artifacts;
# the first crash stops the run with a failure.
set -e
cd "$(dirname "$0")/.."

scripts/install-deps.sh fuzz

seconds=${FUZZ_SECONDS:-60}
mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >build-fuzz/configure.log 2>&1 \
    || { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j2 --target fuzz_script fuzz_spline fuzz_3ds fuzz_image fuzz_music

mkdir -p build-fuzz/artifacts
for parser in script spline 3ds image music; do
    mkdir -p "build-fuzz/corpus/$parser"
    echo "fuzz_$parser: ${seconds} s"
    # The demo keeps what it loads for the whole run (sections, splines,
    # models), so leaks are not faults here: off in libFuzzer's per-input
    # check and in the sanitizer's check at exit.
    ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
        "build-fuzz/fuzz/fuzz_$parser" -max_total_time="$seconds" -detect_leaks=0 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$parser-" \
        "build-fuzz/corpus/$parser" "fuzz/corpus/$parser"
done
