/*
 * registry.h - the section types and the scheduler that calls them.
 *
 * A section type is a row of five argument-less callbacks; the kernel alone
 * decides when each runs and points `mySection` at the section being served.
 * The scheduler builds the ready and run queues at start-up, runs one frame of
 * the timeline per call, rebuilds the queues for a looping restart, and shuts
 * the demo down.
 */
#ifndef DEMO_KERNEL_REGISTRY_H
#define DEMO_KERNEL_REGISTRY_H

#include "kernel/demo.h"

typedef void (*SectionCallback)(void);

struct SectionType {
    const char *name;
    SectionCallback preload;
    SectionCallback load;
    SectionCallback init;
    SectionCallback render;
    SectionCallback end;
};

#define SECTION_TYPE_COUNT 20
#define SECTION_TYPE_LOADING 0

/* Writable so that tests can swap in recording callbacks. */
extern SectionType sectionFunction[SECTION_TYPE_COUNT];
extern Section *mySection;

/* Set once a type's preload has run. A type that runs another type's
 * callbacks itself (the repeat) preloads it through dkernel_preloadOnce when
 * no section of that type made the scheduler do it. */
extern bool sectionPreloaded[SECTION_TYPE_COUNT];
void dkernel_preloadOnce(int type);

void init_sectionQueues(void);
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
