/*
 * registry.h - the section types and the scheduler that calls them.
 *
 * A section type is a row of five argument-less callbacks, its traits and
 * optional hooks, made from the list in sections/section_types.h; the kernel
 * alone decides when each runs and points `mySection` at the section being
 * served, and knows types only through their rows.
 * The scheduler builds the ready and run queues at start-up, runs one frame of
 * the timeline per call, rebuilds the queues for a looping restart, and shuts
 * the demo down.
 */
#ifndef DEMO_KERNEL_REGISTRY_H
#define DEMO_KERNEL_REGISTRY_H

#include "kernel/demo.h"
#include "sections/section_types.h"

struct SoundStream;

typedef void (*SectionCallback)(void);
typedef void (*SectionSeek)(float t);
typedef SoundStream *(*SectionMusic)(const Section *section);
typedef void (*SectionCatchUp)(float localTime);

/* Traits of a type, the bits of SectionType.traits. */
enum {
    /* Its init and then its render can run at any time during the warm-up
     * without a trace that its next init does not set again: no sound
     * started, no texture or counter that a later frame reads before
     * writing. */
    SECTION_WARMS_UP = 1 << 0,
    /* Takes part, drawn straight into the frame rather than through a
     * display list even where the warm-up keeps a recording's bytes (see
     * kernel/warmup.h). */
    SECTION_WARMS_UP_DIRECTLY = SECTION_WARMS_UP | 1 << 1,
};

/* A row of the registry: the five callbacks every type has, then its traits
 * and optional hooks (null for none; see section_types.h). */
struct SectionType {
    const char *name;
    SectionCallback preload;
    SectionCallback load;
    SectionCallback init;
    SectionCallback render;
    SectionCallback end;
    unsigned traits;
    SectionSeek seek;
    SectionMusic music;
    SectionCallback check;
    SectionCatchUp catchUp;
    SectionCallback warm;
    SectionCallback prefetch;
};

#define SECTION_COUNT_ONE(...) +1
enum { SECTION_TYPE_COUNT = 0 SECTION_TYPES(SECTION_COUNT_ONE) };
#undef SECTION_COUNT_ONE
/* The one type the kernel knows: the loading screen, first in the list. */
#define SECTION_TYPE_LOADING 0

/* Writable so that tests can swap in recording callbacks. */
extern SectionType sectionFunction[SECTION_TYPE_COUNT];
extern Section *mySection;

/* Set once a type's preload has run. A type that runs another type's
 * callbacks itself (the repeat) preloads it through dkernel_preloadOnce when
 * no section of that type made the scheduler do it. */
extern bool sectionPreloaded[SECTION_TYPE_COUNT];
void dkernel_preloadOnce(int type);

/* Every played section's prefetch, in script order: before the window opens,
 * once the sound is up. Raises no fault. */
void dkernel_prefetch(void);
void init_sectionQueues(void);
/* Waits for the work that loads left running (a track decoding), section by
 * section in script order, each fault reported as its section's: before
 * anything reads that work, and before the timeline's first frame. */
void dkernel_finishLoading(void);
/* The same for one section, right after its load. */
void dkernel_finishLoad(const Section *section);
/* The clock of the loading screen's redraws, in milliseconds (SDL's ticks);
 * tests set their own. */
extern uint32_t (*dkernel_loadingTicks)(void);
/* Loads the section's spline files and spreads their keys over each
 * spline's duration. */
void dkernel_loadSplines(Section *section);
void process_sectionQueues(void);
void loop_sectionQueues(void);

/* Rebuilds the queues at demo time `t` without loading anything: sections
 * that ended before `t` are left out, and those running at `t` start at once
 * (init with their local time) while `seeking` is set. */
void seek_sectionQueues(float t);
void dkernel_closeDemo(void);

/* True when the section takes part in the timeline between demo_start and
 * demo_end. */
bool dkernel_inPlayedRange(const Section *section);

#endif
