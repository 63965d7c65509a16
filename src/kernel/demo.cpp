/*
 * demo.cpp - the demo's shared records, and the fault's place said for the
 * author before a fatal message.
 */
#include "kernel/demo.h"

#include "kernel/registry.h"

#include <stdio.h>

#define PLACE_PATH_MAX 1024

DemoSystem demoSystem;
FaultPlace dkernel_faultPlace;

void dkernel_printFaultPlace(void) {
    const Section *s = dkernel_faultPlace.section;
    if (!s || !demoSystem.scriptPath)
        return;
    dkernel_endProgressLine();
    char path[PLACE_PATH_MAX];
    fprintf(stderr, "%s:%d: in [%s], start %g s:\n",
            dkernel_escape(demoSystem.scriptPath, path, sizeof path), s->line,
            sectionFunction[s->type].name, (double)s->start);
}
