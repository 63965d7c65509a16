/*
 * registry.h - the section types and the scheduler that calls them.
 *
 * A section type is a row of five argument-less callbacks, its traits and
 * optional hooks. The rows are the sections' own (sections/section_types.h)
 * and reach the kernel once, at start-up, through dkernel_setSectionTypes;
 * the kernel alone decides when each runs and points `mySection` at the
 * section being served, and knows types only through their rows.
 * The scheduler builds the ready and run queues at start-up, runs one frame of
 * the timeline per call, rebuilds the queues for a looping restart, and shuts
 * the demo down.
 */
#ifndef DEMO_KERNEL_REGISTRY_H
#define DEMO_KERNEL_REGISTRY_H

#include "kernel/demo.h"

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
    /* The loading screen: loaded first, drawn between the other loads. */
    SECTION_LOADING_SCREEN = 1 << 2,
};

/* A row of the registry: the five callbacks every type has, then its traits
 * and optional hooks (null for none; sections/section_types.h says what each
 * hook does). */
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

#define SECTION_TYPE_MAX 64

/* The rows and their count: a Section's `type` indexes them. Writable so
 * that tests can swap in recording callbacks. */
extern SectionType *sectionFunction;
extern int sectionTypeCount;
/* Hands the kernel the table of types; before any script is read. More than
 * SECTION_TYPE_MAX rows, or none with SECTION_LOADING_SCREEN, is a fault of
 * the program. */
void dkernel_setSectionTypes(SectionType *rows, int count);
/* The loading screen's type: the one row with SECTION_LOADING_SCREEN. */
int dkernel_loadingType(void);

extern Section *mySection;

/* The section whose load runs, NULL outside loads: what a load makes is that
 * section's (the sections' kit keeps account), and goes when a reload drops
 * the section. A preload's things stay for the run. */
extern Section *dkernel_sectionLoading;
/* Runs the section's load with mySection and dkernel_sectionLoading on it. */
void dkernel_loadSection(Section *section);
/* How a dropped section lets go of what its load made: the sections' own,
 * set once at start-up (none: nothing is released). */
void dkernel_setSectionRelease(void (*release)(Section *section));
void dkernel_releaseSection(Section *section);

/* Set once a type's preload has run. A type that runs another type's
 * callbacks itself (the repeat) preloads it through dkernel_preloadOnce when
 * no section of that type made the scheduler do it. */
extern bool sectionPreloaded[SECTION_TYPE_MAX];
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
/* One pending event between loading steps: the program's event handling,
 * set at start-up (null: none). A quit asked for there ends the program. */
void dkernel_setLoadingPoll(void (*poll)(void));

/* Draws the timeline at demoSystem.runTime into the render area: starts the
 * sections whose time has come, renders the running ones by layer, ends
 * those past their end, and asks the loop to end when the timeline is over. */
void process_sectionQueues(void);
/* Renders each running section instead of its render callback, when set:
 * for what wraps every render (the per-type timing of `bench 2`). */
void dkernel_setRenderHook(void (*hook)(Section *section));
void loop_sectionQueues(void);

/* Rebuilds the queues at demo time `t` without loading anything: sections
 * that ended before `t` are left out, and those running at `t` start at once
 * (init with their local time) while `seeking` is set. */
void seek_sectionQueues(float t);

/* True when the section takes part in the timeline between demo_start and
 * demo_end. */
bool dkernel_inPlayedRange(const Section *section);

#endif
