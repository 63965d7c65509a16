/*
 * clock.cpp - the demo clock and its policies (see clock.h).
 */
#include "kernel/clock.h"

#include "kernel/demo.h"
#include "scene/random.h"

#include <SDL.h>

#define FPS_WINDOW 0.3f

static bool exact;
static double exactStart, exactFps;

/* Frame n of a fixed clock: computed afresh, never summed. */
static float frame_time(double start, int64_t n, double fps) {
    return (float)(start + (double)n / fps);
}

float dkernel_clock(void) {
    return (float)SDL_GetTicks() * 0.001f;
}

void init_control_vars(void) {
    demoSystem.runTime = demoSystem.demo_start;
    demoSystem.runQueue = NULL;
    demoSystem.readyQueue = NULL;
    demoSystem.fpsRate = 0.0f;
    demoSystem.frameCount = 0;
    demoSystem.fpsFrames = 0;
    demoSystem.frameTime = 0.0f;
    demoSystem.fpsTime = 0.0f;
    demoSystem.exitDemo = 0;
    rand_seed(0, 0);
}

void init_timer(void) {
    demoSystem.startTime = dkernel_clock();
}

void process_timer(void) {
    if (demoSystem.record) {
        /* Frame n shows demo_start + n / record_fps, computed afresh: a sum
         * of steps in single precision falls short (the 50th step of 1/25
         * short of 2.0), and a section would show a frame late. */
        float next = frame_time(demoSystem.demo_start, (int64_t)demoSystem.frameCount + 1,
                                demoSystem.record_fps);
        demoSystem.frameTime = next - demoSystem.runTime;
        demoSystem.runTime = next;
    } else {
        demoSystem.frameTime =
            (dkernel_clock() - demoSystem.runTime) + demoSystem.demo_start - demoSystem.startTime;
        demoSystem.runTime += demoSystem.frameTime;
    }
    demoSystem.fpsTime += demoSystem.frameTime;
    demoSystem.fpsFrames++;
    if (demoSystem.fpsTime > FPS_WINDOW) {
        demoSystem.fpsRate = (float)demoSystem.fpsFrames / demoSystem.fpsTime;
        demoSystem.fpsTime = 0.0f;
        demoSystem.fpsFrames = 0;
    }
    demoSystem.frameCount++;
}

bool clock_keepsFrames(void) {
    return demoSystem.record || demoSystem.exportPath;
}

void clock_setExact(double start, double fps) {
    exact = true;
    exactStart = start;
    exactFps = fps;
}

bool clock_exact(void) {
    return exact;
}

void clock_exactFrame(int64_t frame) {
    float runTime = frame_time(exactStart, frame, exactFps);
    demoSystem.frameTime = frame == 0 ? 0.0f : runTime - demoSystem.runTime;
    demoSystem.runTime = runTime;
}
