/*
 * quiet_load.h - how the benchmark tools start a script: loaded as the player
 * loads it, on memory set up as the player sets it, sound and recording off,
 * its sections loaded into the ready queue, no warm-up (each tool decides),
 * no font.
 */
#ifndef DEMO_BENCH_QUIET_LOAD_H
#define DEMO_BENCH_QUIET_LOAD_H

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/mainloop.h"
#include "kernel/registry.h"

static inline void bench_loadQuietly(const char *scriptPath) {
    dkernel_tuneMemory();
    demoSystem.scriptPath = scriptPath;
    dkernel_loadScript();
    demoSystem.sound = 0;
    demoSystem.record = 0;
    gldrv_init();
    init_control_vars();
    init_sectionQueues();
}

#endif
