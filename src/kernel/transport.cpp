/*
 * transport.cpp - pause, seek, jumps and frame steps for authors tuning a demo.
 *
 * Seeking reuses the restart's pieces (queues rebuilt, generator reseeded)
 * and anchors the clock so that the time goes on from the new point. Pausing
 * stops the clock and the mixer; the loop then shows the last frame again.
 * Reloading is reload.cpp's.
 */
#include "kernel/transport.h"

#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "scene/random.h"
#include "sound/sound.h"

#include <math.h>

bool dkernel_transportAllowed(void) {
    return !demoSystem.record && !demoSystem.exportPath;
}

float dkernel_playedEnd(void) {
    if (demoSystem.demo_end > 0.0f)
        return demoSystem.demo_end;
    float end = demoSystem.demo_start;
    for (const Section *s = demoSystem.sectionList; s; s = s->next)
        if (dkernel_inPlayedRange(s) && s->end > end)
            end = s->end;
    return end;
}

/* ---------------------------------------------------------------------------
 * Seek and pause
 * ------------------------------------------------------------------------- */

/* The clock reads `runTime` now and goes on from it. */
static void anchor_timer(void) {
    demoSystem.startTime = dkernel_clock() - (demoSystem.runTime - demoSystem.demo_start);
}

void dkernel_seek(float t) {
    float end = dkernel_playedEnd();
    if (t > end)
        t = end;
    if (t < demoSystem.demo_start)
        t = demoSystem.demo_start;

    if (demoSystem.sound)
        sound_stopAll();
    demoSystem.runTime = t;
    demoSystem.frameTime = 0.0f;
    demoSystem.fpsTime = 0.0f;
    demoSystem.fpsFrames = 0;
    demoSystem.exitDemo = 0;
    rand_seed(0, 0);
    seek_sectionQueues(t);
    for (int type = 0; type < sectionTypeCount; type++)
        if (sectionFunction[type].seek)
            sectionFunction[type].seek(t);
    anchor_timer();
    if (demoSystem.paused)
        demoSystem.seekFrame = 1;
}

void dkernel_setPaused(int paused) {
    paused = paused ? 1 : 0;
    if (paused == demoSystem.paused)
        return;
    demoSystem.paused = (uint8_t)paused;
    if (demoSystem.sound)
        sound_setPaused(paused);
    if (!paused)
        anchor_timer();
}

/* ---------------------------------------------------------------------------
 * Jumps and steps
 * ------------------------------------------------------------------------- */

/* The point of the grid origin + n * period strictly after (direction > 0) or
 * before `t`. A time the float clock put next to a point counts as on it. */
static float grid_next(float t, double origin, double period, int direction) {
    double slack = 1e-5 + 4.0 * (double)(nextafterf(fabsf(t), INFINITY) - fabsf(t));
    double x = ((double)t - origin) / period;
    double n = floor(x + 0.5);
    bool on = fabs(x - n) * period <= slack;
    if (direction > 0)
        n = on ? n + 1.0 : floor(x) + 1.0;
    else
        n = on ? n - 1.0 : ceil(x) - 1.0;
    return (float)(origin + n * period);
}

float dkernel_nextBoundary(float t, int direction) {
    float from = demoSystem.demo_start, to = dkernel_playedEnd();
    float best = t;
    bool found = false;
    for (const Section *s = demoSystem.sectionList; s; s = s->next) {
        if (!dkernel_inPlayedRange(s))
            continue;
        const float times[2] = {s->start, s->end};
        for (float time : times) {
            if (time < from || time > to)
                continue;
            bool ahead = direction > 0 ? time > t : time < t;
            bool nearer = direction > 0 ? time < best : time > best;
            if (ahead && (!found || nearer)) {
                best = time;
                found = true;
            }
        }
    }
    return best;
}

float dkernel_frameStep(float t, int direction) {
    float fps = demoSystem.record_fps;
    if (!(fps > 0.0f && fps <= 1000.0f))
        fps = 25.0f;
    return grid_next(t, demoSystem.demo_start, 1.0 / (double)fps, direction);
}

float dkernel_nextBar(float t, int direction) {
    if (!(demoSystem.bpm > 0.0f))
        return t;
    return grid_next(t, demoSystem.beat_offset, 4.0 * 60.0 / (double)demoSystem.bpm, direction);
}

/* A seek to `t` unless it is where the clock stands or the played range
 * holds it there. */
static void move_to(float t) {
    float end = dkernel_playedEnd();
    if (t > end)
        t = end;
    if (t < demoSystem.demo_start)
        t = demoSystem.demo_start;
    if (t != demoSystem.runTime)
        dkernel_seek(t);
}

void dkernel_jumpBoundary(int direction) {
    move_to(dkernel_nextBoundary(demoSystem.runTime, direction));
}

void dkernel_stepFrame(int direction) {
    dkernel_setPaused(1);
    move_to(dkernel_frameStep(demoSystem.runTime, direction));
}

void dkernel_jumpBar(int direction) {
    move_to(dkernel_nextBar(demoSystem.runTime, direction));
}
