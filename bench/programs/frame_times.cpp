/*
 * frame_times.cpp - per-frame drawing times of a script's timeline, to show
 * first-use stalls and what the loading warm-up does about them.
 *
 * Usage: frame_times SCRIPT warm|cold [FPS] (run from the folder the script's
 * paths are relative to). Loads the script as the player does, warms up or
 * not, then plays the timeline at a fixed step of 1/FPS seconds (25 by
 * default) without sound, timing each frame up to a glFinish after the swap.
 * Prints one line per frame ("frame N time ms", with "start" where a section
 * starts), then a summary: among the frames after the first where a section
 * starts, the one slowest against the median of its ten neighbours, and the
 * same over all frames after the first (on a busy machine that one is often
 * someone else's work).
 *
 * With a fourth argument `sections`, every section's render is timed on its
 * own (glFinish before and after) and the summary is per type: the first
 * frame of the type's first section against the median of that section's
 * next ten frames (bench/first_frames.sh).
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/warmup.h"
#include "output/present.h"
#include "quiet_load.h"
#include "sections/section_types.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <string.h>
#include <map>
#include <vector>

/* The rows' own renders, and each script section's render times in order. */
static void (*realRender[SECTION_TYPE_COUNT])(void);
static std::map<const Section *, std::vector<double>> sectionMs;

static double now_ms(void);

static void timed_render(void) {
    const Section *section = mySection;
    glFinish();
    double start = now_ms();
    realRender[section->type]();
    glFinish();
    sectionMs[section].push_back(now_ms() - start);
}

/* A frame under this drew nothing: a repeat between its runs. */
#define IDLE_FRAME_MS 0.05

/* Per type in registry order: the first frame of its first section in the
 * script against the median of the next ten frames of that section in which
 * it drew (every next frame, for a section that never draws). */
static void print_first_frames(const char *mode) {
    for (int type = 0; type < SECTION_TYPE_COUNT; type++) {
        for (const Section *s = demoSystem.sectionList; s; s = s->next) {
            auto found = sectionMs.find(s);
            if (s->type != type || found == sectionMs.end() || found->second.size() < 2)
                continue;
            const std::vector<double> &ms = found->second;
            std::vector<double> next;
            for (size_t i = 1; i < ms.size() && next.size() < 10; i++)
                if (ms[i] >= IDLE_FRAME_MS || ms[0] < IDLE_FRAME_MS)
                    next.push_back(ms[i]);
            if (next.empty())
                next.assign(ms.begin() + 1, ms.begin() + std::min<size_t>(ms.size(), 11));
            std::sort(next.begin(), next.end());
            double median = next[next.size() / 2];
            printf("%s: first frame %-18s %8.2f ms, next %2zu median %7.2f ms, %6.2f x\n", mode,
                   sectionFunction[type].name, ms[0], next.size(), median,
                   median > 0 ? ms[0] / median : 0.0);
            break;
        }
    }
}

static double now_ms(void) {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char **argv) {
    if (argc < 3 || (strcmp(argv[2], "warm") != 0 && strcmp(argv[2], "cold") != 0)) {
        fprintf(stderr, "usage: %s SCRIPT warm|cold [FPS [sections]]\n", argv[0]);
        return 2;
    }
    float fps = argc > 3 ? (float)atof(argv[3]) : 25.0f;
    bench_loadQuietly(argv[1]);
    bool perSection = argc > 4 && strcmp(argv[4], "sections") == 0;
    if (perSection)
        for (int type = 0; type < SECTION_TYPE_COUNT; type++) {
            realRender[type] = sectionFunction[type].render;
            sectionFunction[type].render = timed_render;
        }
    double warmStart = now_ms();
    if (strcmp(argv[2], "warm") == 0)
        dkernel_warmUp();
    sectionMs.clear(); /* the warm-up's renders are not the timeline's */
    glFinish();
    double warmMs = now_ms() - warmStart;

    std::vector<double> ms;
    std::vector<float> at;
    std::vector<bool> starts;
    float previous = -1e30f;
    while (!demoSystem.exitDemo) {
        bool starting = false;
        for (Section *s = demoSystem.sectionList; s; s = s->next)
            starting |=
                dkernel_inPlayedRange(s) && s->start > previous && !(s->start > demoSystem.runTime);
        previous = demoSystem.runTime;
        starts.push_back(starting);
        double start = now_ms();
        at.push_back(demoSystem.runTime);
        process_sectionQueues();
        present_frame();
        glFinish();
        ms.push_back(now_ms() - start);
        demoSystem.frameTime = 1.0f / fps;
        demoSystem.runTime += demoSystem.frameTime;
        demoSystem.frameCount++;
    }
    gldrv_close();
    if (perSection) {
        print_first_frames(argv[2]);
        return 0;
    }

    for (size_t i = 0; i < ms.size(); i++)
        printf("frame %zu %.3f %.3f%s\n", i, at[i], ms[i], starts[i] ? " start" : "");
    std::vector<double> sorted(ms.begin() + (ms.empty() ? 0 : 1), ms.end());
    std::sort(sorted.begin(), sorted.end());
    printf("%s: %zu frames, warm-up %.1f ms, median frame %.2f ms\n", argv[2], ms.size(), warmMs,
           sorted.empty() ? 0.0 : sorted[sorted.size() / 2]);
    for (int onlyStarts = 1; onlyStarts >= 0; onlyStarts--) {
        double worst = 0, worstMs = 0, worstMedian = 0;
        size_t worstFrame = 0;
        for (size_t i = 1; i < ms.size(); i++) {
            if (onlyStarts && !starts[i])
                continue;
            std::vector<double> near;
            for (size_t j = i > 5 ? i - 5 : 1; j < ms.size() && j <= i + 5; j++)
                if (j != i)
                    near.push_back(ms[j]);
            if (near.empty())
                continue;
            std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
            double median = near[near.size() / 2];
            if (ms[i] / median > worst) {
                worst = ms[i] / median;
                worstFrame = i;
                worstMs = ms[i];
                worstMedian = median;
            }
        }
        printf("%s: worst %s: frame %zu (t=%.2f) %.2f ms = %.2f x its neighbours' median "
               "%.2f ms\n",
               argv[2], onlyStarts ? "frame where a section starts" : "frame after the first",
               worstFrame, worstFrame < at.size() ? at[worstFrame] : 0.0f, worstMs, worst,
               worstMedian);
    }
    return 0;
}
