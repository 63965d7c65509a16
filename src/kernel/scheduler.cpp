/*
 * scheduler.cpp - the section queues and the timeline.
 *
 * Sections wait in the ready queue by start time and run in the run queue by
 * layer; both are intrusive lists in the Section records, so a frame walks
 * them without allocating. Loading happens once, behind the loading section's
 * progress screen (redrawn at most every LOADING_REDRAW_MS: a redraw costs
 * more than most steps); a looping restart only rebuilds the ready queue. A
 * frame here is the timeline drawn into the render area; what becomes of it
 * is the frame loop's business.
 */
#include "kernel/registry.h"

#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "resources/cache.h"
#include "resources/spline.h"

#include <SDL.h>
#include <stdlib.h>

static void (*loadingPoll)(void);
static void (*renderHook)(Section *section);

void dkernel_setLoadingPoll(void (*poll)(void)) {
    loadingPoll = poll;
}

void dkernel_setRenderHook(void (*hook)(Section *section)) {
    renderHook = hook;
}

/* ---------------------------------------------------------------------------
 * Queues
 * ------------------------------------------------------------------------- */

bool dkernel_inPlayedRange(const Section *section) {
    return (demoSystem.demo_end == 0.0f || section->start < demoSystem.demo_end) &&
           section->end > demoSystem.demo_start;
}

/* The ready and run queues are the same intrusive list on two pairs of links,
 * ordered by different keys. */
struct SectionQueue {
    Section *DemoSystem::*head;
    Section *Section::*next;
    Section *Section::*prev;
};

static const SectionQueue readyQueue = {&DemoSystem::readyQueue, &Section::readyNext,
                                        &Section::readyPrev};
static const SectionQueue runQueue = {&DemoSystem::runQueue, &Section::runNext, &Section::runPrev};

/* Inserts before the first queued section whose key is >= the new one's, so
 * that among equal keys the section inserted later comes first. */
template <typename Key>
static void queue_insert(const SectionQueue &queue, Section *section, Key Section::*key) {
    Section *prev = NULL;
    Section *at = demoSystem.*queue.head;
    while (at && at->*key < section->*key) {
        prev = at;
        at = at->*queue.next;
    }
    section->*queue.prev = prev;
    section->*queue.next = at;
    if (at)
        at->*queue.prev = section;
    if (prev)
        prev->*queue.next = section;
    else
        demoSystem.*queue.head = section;
}

static void queue_unlink(const SectionQueue &queue, Section *section) {
    Section *prev = section->*queue.prev;
    Section *next = section->*queue.next;
    if (prev)
        prev->*queue.next = next;
    else
        demoSystem.*queue.head = next;
    if (next)
        next->*queue.prev = prev;
    section->*queue.next = section->*queue.prev = NULL;
}

static void ready_insert(Section *section) {
    queue_insert(readyQueue, section, &Section::start);
}

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

void dkernel_loadSplines(Section *section) {
    CacheUserScope files(section);
    for (int i = 0; i < section->splineCount; i++) {
        Motion *motion = motion_loadCopy(section->splineFiles[i]);
        motion->duration = section->splineDurations[i];
        /* A single key has no interval to spread over; it sits at 0. */
        float interval =
            motion->keyCount > 1 ? motion->duration / (float)(motion->keyCount - 1) : 0.0f;
        for (int j = 0; j < motion->keyCount; j++)
            motion->keys[j].time = interval * (float)j;
        section->splines[i] = motion;
    }
}

#define LOADING_REDRAW_MS 40

static uint32_t loading_sdlTicks(void) {
    return SDL_GetTicks();
}
uint32_t (*dkernel_loadingTicks)(void) = loading_sdlTicks;

static bool loadingDrawn;       /* the screen has been shown once */
static uint32_t loadingDrawnAt; /* when it was last shown */
static bool loadingBehind;      /* a step since then is not shown yet */

/* Shows the progress after a step, unless the last screen was done too
 * recently; the first step is always shown, so the screen comes up at once.
 * The wait counts from the end of a redraw: on a busy machine a redraw can
 * take most of the interval. A recording (or an export) shows every step:
 * the software renderer's pixels on the timeline depend on how much it drew
 * before (a few pixels of some frames), so skipping would make recorded
 * frames depend on the machine's speed. */
static void loading_show(const SectionType *loader) {
    if (loadingDrawn && !clock_keepsFrames() &&
        dkernel_loadingTicks() - loadingDrawnAt < LOADING_REDRAW_MS) {
        loadingBehind = true;
        return;
    }
    loader->render();
    loadingDrawn = true;
    loadingDrawnAt = dkernel_loadingTicks();
    loadingBehind = false;
}

static void loading_poll(void) {
    if (loadingPoll)
        loadingPoll();
}

/* The first section of `type` in script order among those loaded: a fault
 * of the type's preload is reported there. */
static const Section *first_of_type(int type) {
    for (const Section *s = demoSystem.sectionList; s; s = s->next)
        if (s->type == type && dkernel_inPlayedRange(s))
            return s;
    return NULL;
}

void init_sectionQueues(void) {
    bool typeUsed[SECTION_TYPE_MAX] = {false};
    demoSystem.loadDone = 0;
    demoSystem.loadTypeCount = 0;
    demoSystem.loadSectionCount = 0;
    loadingDrawn = loadingBehind = false;

    int loadingType = dkernel_loadingType();
    Section *loading = demoSystem.sectionList;
    while (loading && loading->type != loadingType)
        loading = loading->next;
    if (!loading)
        dkernel_error("Script: loading section is not found");

    const SectionType *loader = &sectionFunction[loadingType];
    mySection = loading;
    dkernel_faultPlace.section = loading;
    dkernel_preloadOnce(loadingType);
    dkernel_loadSection(loading);
    loader->init();

    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        if (!dkernel_inPlayedRange(s))
            continue;
        demoSystem.loadSectionCount++;
        if (!typeUsed[s->type]) {
            typeUsed[s->type] = true;
            demoSystem.loadTypeCount++;
        }
        dkernel_faultPlace.section = s;
        dkernel_loadSplines(s);
        ready_insert(s);
    }

    for (int type = 0; type < sectionTypeCount; type++) {
        if (type == loadingType)
            continue;
        if (typeUsed[type]) {
            dkernel_faultPlace.section = first_of_type(type);
            dkernel_preloadOnce(type);
            demoSystem.loadDone++;
            dkernel_faultPlace.section = loading;
            loading_show(loader);
        }
        loading_poll();
    }

    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        dkernel_faultPlace.section = s;
        dkernel_loadSection(s);
        demoSystem.loadDone++;
        mySection = loading;
        dkernel_faultPlace.section = loading;
        loading_show(loader);
        loading_poll();
    }
    /* The full bar stays up while the timeline gets ready. */
    if (loadingBehind)
        loader->render();

    loader->end();
    dkernel_faultPlace.section = NULL;
}

void dkernel_finishLoad(const Section *section) {
    SectionMusic music = sectionFunction[section->type].music;
    if (!music)
        return;
    const Section *place = dkernel_faultPlace.section;
    dkernel_faultPlace.section = section;
    CacheUserScope files(section);
    music(section);
    dkernel_faultPlace.section = place;
}

void dkernel_prefetch(void) {
    Section *current = mySection;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        SectionCallback prefetch = sectionFunction[s->type].prefetch;
        if (prefetch && dkernel_inPlayedRange(s)) {
            mySection = s;
            prefetch();
        }
    }
    mySection = current;
}

void dkernel_finishLoading(void) {
    for (const Section *s = demoSystem.sectionList; s; s = s->next)
        if (dkernel_inPlayedRange(s))
            dkernel_finishLoad(s);
}

/* ---------------------------------------------------------------------------
 * Timeline
 * ------------------------------------------------------------------------- */

/* Every waiting section whose start has come gets its init and runs. */
static void start_dueSections(float t, float dt) {
    while (demoSystem.readyQueue && !(demoSystem.readyQueue->start > t)) {
        Section *s = demoSystem.readyQueue;
        const SectionType *type = &sectionFunction[s->type];
        s->localTime = t - s->start - dt;
        mySection = s;
        dkernel_faultPlace.section = s;
        type->init();
        /* Started after its first frame's time (a late start, a seek, a
         * reload): its state catches up with a play from its start. */
        if (type->catchUp && s->localTime > 0.0f)
            type->catchUp(t - s->start);
        queue_unlink(readyQueue, s);
        queue_insert(runQueue, s, &Section::layer);
    }
    dkernel_faultPlace.section = NULL;
}

void process_sectionQueues(void) {
    float t = demoSystem.runTime;
    float dt = demoSystem.frameTime;

    start_dueSections(t, dt);

    gldrv_initRender();
    demoSystem.camera = NULL;

    bool exact = clock_exact();
    for (Section *s = demoSystem.runQueue; s;) {
        Section *following = s->runNext;
        /* Frames on exact times: no sum drifts off them. */
        s->localTime = exact ? t - s->start : s->localTime + dt;
        mySection = s;
        dkernel_faultPlace.section = s;
        if (s->end >= t) {
            if (renderHook)
                renderHook(s);
            else
                sectionFunction[s->type].render();
        } else {
            queue_unlink(runQueue, s);
            sectionFunction[s->type].end();
        }
        s = following;
    }
    dkernel_faultPlace.section = NULL;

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

void seek_sectionQueues(float t) {
    demoSystem.readyQueue = NULL;
    demoSystem.runQueue = NULL;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        s->readyNext = s->readyPrev = NULL;
        s->runNext = s->runPrev = NULL;
        s->localTime = 0.0f;
        if (dkernel_inPlayedRange(s) && !(s->end < t))
            ready_insert(s);
    }
    demoSystem.seeking = 1;
    start_dueSections(t, 0.0f);
    demoSystem.seeking = 0;
}
