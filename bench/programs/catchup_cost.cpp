/*
 * catchup_cost.cpp - what a late start costs the types that catch up.
 *
 * Usage: catchup_cost [SCRIPT] (default data/script.txt, run from the folder
 * that holds data/). Loads the script as the player does, then for a start at
 * every whole second of the played range starts each running section whose
 * type catches up (init, then the catch-up to its local time) and times the
 * catch-up. Beside it, as the reference, the median of the frames drawn at
 * those seconds after the catch-up (a full frame of every running section).
 * Prints the worst catch-up, the second it happened at, and the median frame.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/transport.h"
#include "output/present.h"
#include "quiet_load.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <vector>

static double now_ms(void) {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char **argv) {
    bench_loadQuietly(argc > 1 ? argv[1] : "data/script.txt");

    double worst = 0.0;
    int worstAt = 0, starts = 0;
    std::vector<double> frames;
    float end = dkernel_playedEnd();
    for (int second = (int)demoSystem.demo_start; (float)second <= end; second++) {
        float t = (float)second;
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            const SectionType *type = &sectionFunction[s->type];
            if (!type->catchUp || !dkernel_inPlayedRange(s) || s->start > t || s->end < t)
                continue;
            mySection = s;
            s->localTime = t - s->start;
            type->init();
            double start = now_ms();
            type->catchUp(t - s->start);
            double spent = now_ms() - start;
            starts++;
            if (spent > worst) {
                worst = spent;
                worstAt = second;
            }
        }
        /* The reference: one frame of everything running then. */
        dkernel_seek(t);
        double start = now_ms();
        process_sectionQueues();
        present_frame();
        glFinish();
        frames.push_back(now_ms() - start);
    }
    std::sort(frames.begin(), frames.end());
    double median = frames.empty() ? 0.0 : frames[frames.size() / 2];
    printf("catch-ups timed: %d over %zu starts\n", starts, frames.size());
    printf("worst catch-up: %.2f ms (start at %d s)\n", worst, worstAt);
    printf("median frame at those starts: %.2f ms\n", median);
    gldrv_close();
    return 0;
}
