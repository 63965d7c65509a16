/*
 * fuzz_spline.cpp - libFuzzer target for spline files and their evaluation.
 *
 * Each input is read in memory through motion_read, with the fatal exit
 * turned into an exception. A motion that loads is spread over a few
 * durations, as the kernel does, and evaluated at times around and outside
 * its keys. From time 0 on, keys of moderate size must never give a value
 * that is not finite; before key 0 the first segment is extrapolated and may
 * legitimately overflow.
 */
#include "kernel/demo.h"
#include "resources/spline.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

struct FuzzFatal {};

static void fuzz_throw(const char *) {
    throw FuzzFatal();
}

static void fuzz_spread(Motion *motion, float duration) {
    motion->duration = duration;
    float interval = motion->keyCount > 1 ? duration / (float)(motion->keyCount - 1) : 0.0f;
    for (int j = 0; j < motion->keyCount; j++)
        motion->keys[j].time = interval * (float)j;
}

static bool fuzz_moderate(const Motion *motion) {
    for (int k = 0; k < motion->keyCount; k++)
        for (int c = 0; c < motion->channels; c++)
            if (!(fabsf(motion->keys[k].values[c]) <= 1e6f))
                return false;
    return true;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    dkernel_errorHook = fuzz_throw;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = fmemopen((void *)data, size, "r");
    if (!file)
        abort();
    Motion *motion;
    try {
        motion = motion_read(file, "fuzz.spl");
    } catch (const FuzzFatal &) {
        return 0;
    }

    if (motion->keyCount < 1 || motion->channels < 1 || motion->channels > MOTION_MAX_CHANNELS)
        abort();
    bool moderate = fuzz_moderate(motion);
    static const float durations[] = {4.0f, 0.0f, -3.0f, 1e-30f};
    static const float times[] = {-1.0f, 0.0f, 0.001f, 0.7f, 1.0f, 2.5f, 4.0f, 9.0f, NAN};
    for (float duration : durations) {
        fuzz_spread(motion, duration);
        for (float time : times) {
            float out[MOTION_MAX_CHANNELS];
            MotionCalcStep(motion, out, time);
            bool check = moderate && !(time < 0.0f);
            for (int c = 0; c < motion->channels && check; c++) {
                if (!isfinite(out[c])) {
                    fprintf(stderr, "fuzz_spline: channel %d is %f at time %f, duration %g\n", c,
                            out[c], time, duration);
                    abort();
                }
            }
        }
    }
    motion_free(motion);
    return 0;
}
