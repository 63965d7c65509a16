/*
 * warmup_time.cpp - how long the loading warm-up takes on a script
 * (bench/warmup_scale.sh).
 *
 * Usage: warmup_time SCRIPT [ROUNDS [record]] (run from the folder the
 * script's paths are relative to). Loads the script as frame_times does,
 * then warms up ROUNDS times (default 3), each up to a glFinish, and prints
 * one line per round: "warm-up N ms". With `record`, the warm-up is the one
 * of a recording (kernel/warmup.h: the direct types are not finished one by
 * one); without, the one of live play. The warm-up puts back everything it touched, so
 * every round does the same work; only the first also compiles the
 * renderer's code for the states it meets.
 */
#include "kernel/warmup.h"
#include "quiet_load.h"

#include <GL/gl.h>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static double now_ms(void) {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SCRIPT [ROUNDS [record]]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    bench_loadQuietly(argv[1]);
    demoSystem.record = argc > 3 && strcmp(argv[3], "record") == 0;
    glFinish();
    for (int i = 0; i < rounds; i++) {
        double start = now_ms();
        dkernel_warmUp();
        glFinish();
        printf("warm-up %.2f ms\n", now_ms() - start);
    }
    gldrv_close();
    return 0;
}
