/*
 * feedback.h - the private record of a repeat section (`efxRepeat`), kept in
 * its `privateData` by load_efxRepeat.
 */
#ifndef DEMO_SECTIONS_FEEDBACK_H
#define DEMO_SECTIONS_FEEDBACK_H

#include "kernel/demo.h"

#include <stdint.h>

/* Passes of one radial blur frame, each a copy of the render area. */
#define RADIAL_BLUR_MAX_PASSES 1024

struct RepeatData {
    Section *inner;   /* the repeated section, in no kernel queue */
    float stopTime;   /* demo time after which the current run ends */
    float startLocal; /* the repeat's localTime when the current run started */
    uint8_t running;  /* 1 while a run is in progress */
};

/* The inner section's render-time checks, as it is built at load. */
void check_efxRepeat(void);

/* The loading warm-up's frame: the inner section's, as its type warms up. */
void warm_efxRepeat(void);

#endif
