/*
 * scheduler.cpp - the section queues and the timeline.
 *
 * Sections wait in the ready queue by start time and run in the run queue by
 * layer; both are intrusive lists in the Section records, so a frame walks
 * them without allocating. Loading happens once, behind the loading section's
 * progress screen; a looping restart only rebuilds the ready queue.
 */
#include "kernel/registry.h"

#include "gl/capture.h"
#include "gl/gldrv.h"
#include "gl/overlay.h"
#include "kernel/mainloop.h"
#include "resources/spline.h"
#include "sound/sound.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

/* ---------------------------------------------------------------------------
 * Queues
 * ------------------------------------------------------------------------- */

bool dkernel_inPlayedRange(const Section *section) {
    return (demoSystem.demo_end == 0.0f || section->start < demoSystem.demo_end) &&
           section->end > demoSystem.demo_start;
}

/* Before the first queued section whose start is >= the new one's, so the
 * later-inserted of two equal starts comes first. */
static void ready_insert(Section *section) {
    Section *prev = NULL;
    Section *at = demoSystem.readyQueue;
    while (at && at->start < section->start) {
        prev = at;
        at = at->readyNext;
    }
    section->readyPrev = prev;
    section->readyNext = at;
    if (at)
        at->readyPrev = section;
    if (prev)
        prev->readyNext = section;
    else
        demoSystem.readyQueue = section;
}

static void ready_unlink(Section *section) {
    if (section->readyPrev)
        section->readyPrev->readyNext = section->readyNext;
    else
        demoSystem.readyQueue = section->readyNext;
    if (section->readyNext)
        section->readyNext->readyPrev = section->readyPrev;
    section->readyNext = section->readyPrev = NULL;
}

/* The same rule on layers: among equal layers the later-started renders
 * first, beneath the others. */
static void run_insert(Section *section) {
    Section *prev = NULL;
    Section *at = demoSystem.runQueue;
    while (at && at->layer < section->layer) {
        prev = at;
        at = at->runNext;
    }
    section->runPrev = prev;
    section->runNext = at;
    if (at)
        at->runPrev = section;
    if (prev)
        prev->runNext = section;
    else
        demoSystem.runQueue = section;
}

static void run_unlink(Section *section) {
    if (section->runPrev)
        section->runPrev->runNext = section->runNext;
    else
        demoSystem.runQueue = section->runNext;
    if (section->runNext)
        section->runNext->runPrev = section->runPrev;
    section->runNext = section->runPrev = NULL;
}

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

static void load_splines(Section *section) {
    for (int i = 0; i < section->splineCount; i++) {
        Motion *motion = motion_load(section->splineFiles[i]);
        motion->duration = section->splineDurations[i];
        /* A single key has no interval to spread over; it sits at 0. */
        float interval = motion->keyCount > 1 ? motion->duration / (float)(motion->keyCount - 1)
                                              : 0.0f;
        for (int j = 0; j < motion->keyCount; j++)
            motion->keys[j].time = interval * (float)j;
        section->splines[i] = motion;
    }
}

/* One pending event between loading steps; a quit ends the program here. */
static void loading_poll(void) {
    SDL_Event event;
    if (SDL_PollEvent(&event))
        eventHandler(&event);
    if (demoSystem.exitDemo) {
        dkernel_closeDemo();
        exit(0);
    }
}

void init_sectionQueues(void) {
    bool typeUsed[SECTION_TYPE_COUNT] = {false};
    demoSystem.loadDone = 0;
    demoSystem.loadTypeCount = 0;
    demoSystem.loadSectionCount = 0;

    Section *loading = demoSystem.sectionList;
    while (loading && loading->type != SECTION_TYPE_LOADING)
        loading = loading->next;
    if (!loading)
        dkernel_error("Script: loading section is not found");

    const SectionType *loader = &sectionFunction[SECTION_TYPE_LOADING];
    mySection = loading;
    loader->preload();
    loader->load();
    loader->init();

    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        if (!dkernel_inPlayedRange(s))
            continue;
        demoSystem.loadSectionCount++;
        if (!typeUsed[s->type]) {
            typeUsed[s->type] = true;
            demoSystem.loadTypeCount++;
        }
        load_splines(s);
        ready_insert(s);
    }

    for (int type = 1; type < SECTION_TYPE_COUNT; type++) {
        if (typeUsed[type]) {
            sectionFunction[type].preload();
            demoSystem.loadDone++;
            loader->render();
        }
        loading_poll();
    }

    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        mySection = s;
        sectionFunction[s->type].load();
        demoSystem.loadDone++;
        mySection = loading;
        loader->render();
        loading_poll();
    }

    loader->end();
}

/* ---------------------------------------------------------------------------
 * Timeline
 * ------------------------------------------------------------------------- */

void process_sectionQueues(void) {
    float t = demoSystem.runTime;
    float dt = demoSystem.frameTime;

    while (demoSystem.readyQueue && !(demoSystem.readyQueue->start > t)) {
        Section *s = demoSystem.readyQueue;
        s->localTime = t - s->start - dt;
        mySection = s;
        sectionFunction[s->type].init();
        ready_unlink(s);
        run_insert(s);
    }

    gldrv_initRender();
    demoSystem.camera = NULL;

    for (Section *s = demoSystem.runQueue; s;) {
        Section *following = s->runNext;
        s->localTime += dt;
        mySection = s;
        if (s->end >= t) {
            sectionFunction[s->type].render();
        } else {
            run_unlink(s);
            sectionFunction[s->type].end();
        }
        s = following;
    }

    if (demoSystem.record)
        gldrv_capture();
    gldrv_endRender();

    if (demoSystem.fps)
        drawFps();
    else if (demoSystem.timing)
        drawTiming();

    gldrv_swap();

    if (!demoSystem.readyQueue && !demoSystem.runQueue)
        demoSystem.exitDemo = 1;
    if (demoSystem.demo_end > 0.0f && t > demoSystem.demo_end)
        demoSystem.exitDemo = 1;
}

void loop_sectionQueues(void) {
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        s->readyNext = s->readyPrev = NULL;
        s->runNext = s->runPrev = NULL;
        s->localTime = 0.0f;
        if (dkernel_inPlayedRange(s))
            ready_insert(s);
    }
}

/* ---------------------------------------------------------------------------
 * Shutdown
 * ------------------------------------------------------------------------- */

void dkernel_closeDemo(void) {
    if (demoSystem.sound)
        sound_end();
    gldrv_close();
    if (demoSystem.bench && demoSystem.runTime > 0.0f) {
        float score = (float)demoSystem.frameCount / demoSystem.runTime * 10000.0f / 60.0f;
        printf("Score: %.2f", score);
        fflush(stdout);
    }
    SDL_Quit();
}
