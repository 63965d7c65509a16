/*
 * bench.cpp - the benchmark's timing and score (see bench.h).
 */
#include "output/bench.h"

#include "kernel/demo.h"
#include "kernel/registry.h"

#include <GL/gl.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

/* Per type: the frames it drew in, the total and the worst of its seconds in
 * a frame, and this frame's seconds so far. */
struct RenderCost {
    uint32_t frames;
    double total, worst;
    double frame;
    // Set by bench_render so that bench_endFrame folds in only the types that rendered this frame.
    bool drew;
};
static RenderCost renderCost[SECTION_TYPE_MAX];

static double cost_clock(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void bench_render(Section *s) {
    if (demoSystem.bench != 2) {
        sectionFunction[s->type].render();
        return;
    }
    // The first glFinish keeps earlier queued drawing out of this type's time; the second waits
    // until its own drawing is done.
    glFinish();
    double start = cost_clock();
    sectionFunction[s->type].render();
    glFinish();
    RenderCost *cost = &renderCost[s->type];
    // Several sections of one type in a frame add up here before the frame ends.
    cost->frame += cost_clock() - start;
    cost->drew = true;
}

void bench_endFrame(void) {
    if (demoSystem.bench != 2)
        return;
    for (RenderCost &cost : renderCost) {
        if (!cost.drew)
            continue;
        // The mean divides by frames drawn, not by all frames.
        cost.frames++;
        cost.total += cost.frame;
        if (cost.frame > cost.worst)
            cost.worst = cost.frame;
        cost.frame = 0.0;
        cost.drew = false;
    }
}

void bench_report(void) {
    // The negated comparison also rejects a NaN run time.
    if (!demoSystem.bench || !(demoSystem.runTime > 0.0f))
        return;
    // 600 frames over 10 s is 60 frames a second, which scores 10000.
    float score = (float)demoSystem.frameCount / demoSystem.runTime * 10000.0f / 60.0f;
    printf("Score: %.2f", score);
    if (demoSystem.bench == 2) {
        printf("\n");
        for (int type = 0; type < sectionTypeCount; type++) {
            const RenderCost *cost = &renderCost[type];
            if (cost->frames > 0)
                printf("%s: mean %.3f ms, worst %.3f ms per frame\n", sectionFunction[type].name,
                       cost->total / cost->frames * 1000.0, cost->worst * 1000.0);
        }
    }
    // Needed because the score line may end without a line feed.
    fflush(stdout);
}
