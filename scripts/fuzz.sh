#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs every one to
# its end from its committed seed corpus: the parsers that need no OpenGL for
# FUZZ_RUNS executions (default 1000000) or FUZZ_SECONDS (default 900),
# whichever comes first; the section types' load checks, which need a GL
# context, under a display for FUZZ_GL_SECONDS (default 120). New inputs go
# to build-fuzz/corpus, crash inputs to build-fuzz/artifacts. A crash ends
# that target only; the others still run, and the status says whether any
# failed. FUZZ_TARGETS picks some (e.g. "script image music").
cd "$(dirname "$0")/.."

scripts/install-deps.sh fuzz || exit 1

runs=${FUZZ_RUNS:-1000000}
seconds=${FUZZ_SECONDS:-900}
glSeconds=${FUZZ_GL_SECONDS:-120}
targets=${FUZZ_TARGETS:-script spline 3ds image music sections}
mkdir -p build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >build-fuzz/configure.log 2>&1 \
    || { cat build-fuzz/configure.log; exit 1; }
for parser in $targets; do
    cmake --build build-fuzz -j2 --target "fuzz_$parser" || exit 1
done

mkdir -p build-fuzz/artifacts
failed=""
summary=""
for parser in $targets; do
    mkdir -p "build-fuzz/corpus/$parser"
    log="build-fuzz/fuzz_$parser.log"
    # The script reader's warnings (a script's bad numbers) would flood the
    # log: those targets' standard error is closed, and libFuzzer and the
    # sanitizers report on a copy of it.
    quiet=
    [ "$parser" = script ] || [ "$parser" = sections ] && quiet=-close_fd_mask=2
    if [ "$parser" = sections ]; then
        echo "fuzz_$parser: ${glSeconds} s under a display"
        # Every input runs start-up again and is dropped as a reload drops a
        # demo: libFuzzer's 2 GB bound holds (about 570 MB at most).
        limits="-max_total_time=$glSeconds"
        display=scripts/with-display.sh
    else
        echo "fuzz_$parser: $runs runs or ${seconds} s"
        limits="-runs=$runs -max_total_time=$seconds"
        display=
    fi
    # The demo keeps what it loads for the whole run (sections, splines,
    # models), so leaks are not faults here: off in libFuzzer's per-input
    # check and in the sanitizer's check at exit.
    ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
        SDL_AUDIODRIVER=dummy $display "build-fuzz/fuzz/fuzz_$parser" $limits -detect_leaks=0 \
        -max_len=4096 $quiet -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$parser-" \
        "build-fuzz/corpus/$parser" "fuzz/corpus/$parser" >"$log" 2>&1
    status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ $status -ne 0 ] && failed="$failed $parser"
    summary="$summary
fuzz_$parser: ${executions:-?} executions, status $status ($log)"
done
echo "$summary"
if [ -n "$failed" ]; then
    echo "failed:$failed" >&2
    exit 1
fi
