/*
 * Spline evaluation: MotionCalcStep on a 12-channel camera spline of 10 and of
 * 1000 keys, at times spread over the whole duration, beside a reference
 * measured in the same run: the same Hermite curve evaluated on a segment
 * known in advance, so the difference is the cost of finding the segment
 * (a linear search from the first key) and of the general tangent rules.
 */
#include "resources/spline.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#define BENCH_CHANNELS 12
#define BENCH_TIMES 64 /* evaluation times per pass, spread over the duration */

/* A spline of `keys` keys of 12 pseudo-random values, one key per second, as
 * the kernel would set it up for a section of keys - 1 seconds. */
static Motion *bench_motion(int keys) {
    std::string text;
    unsigned seed = 12345;
    for (int k = 0; k < keys; k++) {
        for (int c = 0; c < BENCH_CHANNELS; c++) {
            seed = seed * 1103515245u + 12345u;
            char value[32];
            snprintf(value, sizeof value, "%s%.3f", c ? " " : "", (float)(seed >> 16) / 655.36f);
            text += value;
        }
        text += "\n";
    }
    FILE *file = fmemopen((void *)text.data(), text.size(), "r");
    if (!file)
        abort();
    Motion *motion = motion_read(file, "bench.spl");
    motion->duration = (float)(keys - 1);
    float interval = motion->duration / (float)(keys - 1);
    for (int j = 0; j < keys; j++)
        motion->keys[j].time = interval * (float)j;
    return motion;
}

static std::vector<float> bench_times(const Motion *motion) {
    std::vector<float> times;
    for (int i = 0; i < BENCH_TIMES; i++)
        times.push_back(motion->duration * ((float)i + 0.5f) / BENCH_TIMES);
    return times;
}

static void BM_MotionCalcStep(benchmark::State &state) {
    Motion *motion = bench_motion((int)state.range(0));
    std::vector<float> times = bench_times(motion);
    float out[MOTION_MAX_CHANNELS];
    size_t i = 0;
    for (auto _ : state) {
        MotionCalcStep(motion, out, times[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % times.size();
    }
    motion_free(motion);
}
BENCHMARK(BM_MotionCalcStep)->Arg(10)->Arg(1000);

/* The reference: Catmull-Rom through evenly spaced keys (tangents halved, as
 * the spline's time ratios make them), the segment found by one division. */
static void hermite_known_segment(const Motion *motion, float *out, float time) {
    int last = motion->keyCount - 1;
    int k = (int)time;
    if (k >= last)
        k = last - 1;
    float s = time - (float)k;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 1 - 3 * s2 + 2 * s3, h01 = 3 * s2 - 2 * s3, h10 = s3 - 2 * s2 + s, h11 = s3 - s2;
    const float *pm = motion->keys[k > 0 ? k - 1 : k].values;
    const float *p0 = motion->keys[k].values;
    const float *p1 = motion->keys[k + 1].values;
    const float *p2 = motion->keys[k + 1 < last ? k + 2 : k + 1].values;
    for (int c = 0; c < BENCH_CHANNELS; c++) {
        float ts = 0.5f * (p1[c] - pm[c]);
        float td = 0.5f * (p2[c] - p0[c]);
        out[c] = h00 * p0[c] + h01 * p1[c] + h10 * ts + h11 * td;
    }
}

static void BM_HermiteKnownSegment(benchmark::State &state) {
    Motion *motion = bench_motion((int)state.range(0));
    std::vector<float> times = bench_times(motion);
    float out[MOTION_MAX_CHANNELS];
    size_t i = 0;
    for (auto _ : state) {
        hermite_known_segment(motion, out, times[i]);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % times.size();
    }
    motion_free(motion);
}
BENCHMARK(BM_HermiteKnownSegment)->Arg(10)->Arg(1000);
