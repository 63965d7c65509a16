/*
 * transport.cpp - pause and seek for authors tuning a demo.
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
