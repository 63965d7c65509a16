/*
 * quiet_load.h - how the benchmark tools start a script: loaded as the player
 * loads it, on memory set up as the player sets it, sound and recording off,
 * its sections loaded into the ready queue, no warm-up (each tool decides),
 * no font.
 */
#ifndef DEMO_BENCH_QUIET_LOAD_H
#define DEMO_BENCH_QUIET_LOAD_H

#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "player/mainloop.h"
#include "sections/section_types.h"

static inline void bench_loadQuietly(const char *scriptPath) {
    dkernel_tuneMemory();
    sections_register();
    demoSystem.scriptPath = scriptPath;
    dkernel_loadScript();
    demoSystem.sound = 0;
    demoSystem.record = 0;
    gldrv_init(demoSystem.demo_name);
    init_control_vars();
    init_sectionQueues();
}

#endif
