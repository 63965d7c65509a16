/*
 * mainloop.cpp - start-up, the demo clock, the main loop and the keyboard.
 *
 * The loop takes every pending event before it draws a frame; a frame runs
 * the timeline, then the clock advances by the real time that passed (or by a
 * fixed step while recording). A timeline that ends with `loop` on starts
 * again from demo_start without loading anything again (and says so on
 * standard error when DEMOPLAYER_TRACE_RESTART is set; the first frame of the
 * timeline says so when DEMOPLAYER_TRACE_START is set). Authors also get a
 * transport (transport.cpp): pause, seek, reload, bound to keys here.
 */
#include "kernel/mainloop.h"

#include "gl/capture.h"
#include "gl/gldrv.h"
#include "gl/overlay.h"
#include "kernel/check.h"
#include "kernel/demo.h"
#include "kernel/export.h"
#include "kernel/registry.h"
#include "kernel/transport.h"
#include "kernel/warmup.h"
#include "scene/random.h"
#include "sound/sound.h"

#include <SDL.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#define FPS_WINDOW 0.3f

static int playing; /* the main loop runs: loading is over */

/* Mesa's software renderer allocates and frees large vertex buffers around
 * draws from arrays once a frame has been copied mid-way (black and white,
 * blur), and a frame's drawing commands; glibc would map and unmap or trim
 * them, and their pages fault in again every frame. Kept in the heap, they
 * are reused. */
#define HEAP_RESERVE ((size_t)255 << 20) /* under the mapping threshold */
#define HUGE_PAGE ((uintptr_t)2 << 20)

/* The renderer copies its whole drawing state into a frame's commands at
 * every state change: a busy frame takes tens of MB, and its first showing
 * stalled by tens of milliseconds while they faulted in 4 KB at a time. The
 * heap is grown at once and backed by 2 MB pages where the system allows
 * (untouched, it costs no memory). */
static void reserve_heap(void) {
    char *block = (char *)malloc(HEAP_RESERVE);
    if (!block)
        return;
    uintptr_t from = ((uintptr_t)block + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t to = ((uintptr_t)block + HEAP_RESERVE) & ~(HUGE_PAGE - 1);
    if (to > from)
        madvise((void *)from, to - from, MADV_HUGEPAGE); /* a refusal costs speed only */
    free(block);
}

void dkernel_tuneMemory(void) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    reserve_heap();
}

/* Before a fatal message: the demo closed as far as it was started, then the
 * section the fault arose in. */
static void fatal_shutdown(void) {
    dkernel_closeDemo();
    dkernel_printFaultPlace();
}

int SDL_main(int argc, char **argv) {
    dkernel_setShutdownHook(fatal_shutdown);
    dkernel_tuneMemory();
    dkernel_getArguments(argc, argv);
    if (demoSystem.checkGiven)
        return dkernel_check(demoSystem.listPath);
    dkernel_loadScript();
    if (demoSystem.exportPath) {
        dkernel_prepareExport();
        dkernel_initDemo();
        dkernel_export(demoSystem.exportPath,
                       demoSystem.exportFps > 0.0 ? demoSystem.exportFps : demoSystem.record_fps);
    } else {
        dkernel_initDemo();
        dkernel_mainLoop();
    }
    dkernel_closeDemo();
    return 0;
}

void dkernel_initDemo(void) {
    /* An export mixes the music itself: no device is opened. The sound comes
     * up first, so that the music decodes while the window opens. */
    if (demoSystem.sound && demoSystem.exportPath)
        sound_initSilent();
    else if (demoSystem.sound)
        sound_init();
    dkernel_prefetch();
    gldrv_init();
    init_control_vars();
    init_sectionQueues();
    dkernel_warmUp();
    text_load_font(&debugFont, strDebugFont, 16, 16, "data/fonts/font.tga");
    /* The music decoded meanwhile; a seek, the export and the first frame
     * read it. */
    dkernel_finishLoading();
    init_timer();
    /* A reload goes on where the old run was, paused if it was. */
    if (demoSystem.pausedGiven && dkernel_transportAllowed())
        dkernel_setPaused(1);
    if (demoSystem.atGiven || demoSystem.paused)
        dkernel_seek(demoSystem.atGiven ? demoSystem.atArg : demoSystem.demo_start);
    if (demoSystem.watchGiven)
        dkernel_startWatch();
}

/* ---------------------------------------------------------------------------
 * Clock
 * ------------------------------------------------------------------------- */

float dkernel_clock(void) {
    return (float)SDL_GetTicks() * 0.001f;
}

void init_control_vars(void) {
    demoSystem.runTime = demoSystem.demo_start;
    demoSystem.runQueue = NULL;
    demoSystem.readyQueue = NULL;
    demoSystem.fpsRate = 0.0f;
    demoSystem.frameCount = 0;
    demoSystem.fpsFrames = 0;
    demoSystem.frameTime = 0.0f;
    demoSystem.fpsTime = 0.0f;
    demoSystem.exitDemo = 0;
    rand_seed(0, 0);
}

void init_timer(void) {
    demoSystem.startTime = dkernel_clock();
}

void process_timer(void) {
    if (demoSystem.record)
        demoSystem.frameTime = 1.0f / demoSystem.record_fps;
    else
        demoSystem.frameTime =
            (dkernel_clock() - demoSystem.runTime) + demoSystem.demo_start - demoSystem.startTime;

    demoSystem.fpsTime += demoSystem.frameTime;
    demoSystem.runTime += demoSystem.frameTime;
    demoSystem.fpsFrames++;
    if (demoSystem.fpsTime > FPS_WINDOW) {
        demoSystem.fpsRate = (float)demoSystem.fpsFrames / demoSystem.fpsTime;
        demoSystem.fpsTime = 0.0f;
        demoSystem.fpsFrames = 0;
    }
    demoSystem.frameCount++;
}

/* ---------------------------------------------------------------------------
 * Loop
 * ------------------------------------------------------------------------- */

static bool trace_enabled(const char *name) {
    const char *value = getenv(name);
    return value && *value && strcmp(value, "0") != 0;
}

/* With DEMOPLAYER_TRACE_RESTART set, each looping restart prints a line on
 * standard error, so that a soak run can see every pass. */
static void trace_restart(void) {
    static int enabled = -1;
    static unsigned passes;
    if (enabled < 0)
        enabled = trace_enabled("DEMOPLAYER_TRACE_RESTART");
    if (enabled)
        fprintf(stderr, "Restart %u\n", ++passes);
}

/* With DEMOPLAYER_TRACE_START set, the first frame of the timeline prints a
 * line on standard error once it is shown: the end of start-up, for the
 * start-up benchmark. */
static void trace_start(void) {
    static bool done;
    if (done)
        return;
    done = true;
    if (trace_enabled("DEMOPLAYER_TRACE_START"))
        fprintf(stderr, "First frame\n");
}

void dkernel_doExec(void) {
    process_sectionQueues();
    trace_start();
    if (demoSystem.paused) {
        demoSystem.seekFrame = 0; /* the new time's frame is drawn; time stands */
        return;
    }
    process_timer();
    if (demoSystem.exitDemo && demoSystem.loop) {
        trace_restart();
        if (demoSystem.sound)
            sound_stopAll();
        init_control_vars();
        loop_sectionQueues();
        init_timer();
    }
}

void dkernel_mainLoop(void) {
    SDL_Event event;
    playing = 1;
    while (!demoSystem.exitDemo) {
        dkernel_pollReload();
        if (SDL_PollEvent(&event))
            eventHandler(&event);
        else if (demoSystem.paused && !demoSystem.seekFrame)
            dkernel_showPaused();
        else
            dkernel_doExec();
    }
    playing = 0;
}

/* ---------------------------------------------------------------------------
 * Events
 * ------------------------------------------------------------------------- */

/* The transport keys, while playing; the fixed recording clock ignores them. */
static void transport_key(int code) {
    if (!playing || !dkernel_transportAllowed())
        return;
    switch (code) {
    case SDLK_p:
        dkernel_setPaused(!demoSystem.paused);
        break;
    case SDLK_RIGHT:
        dkernel_seek(demoSystem.runTime + 1.0f);
        break;
    case SDLK_LEFT:
        dkernel_seek(demoSystem.runTime - 1.0f);
        break;
    case SDLK_UP:
        dkernel_seek(demoSystem.runTime + 10.0f);
        break;
    case SDLK_DOWN:
        dkernel_seek(demoSystem.runTime - 10.0f);
        break;
    case SDLK_HOME:
        dkernel_seek(demoSystem.demo_start);
        break;
    case SDLK_r:
        dkernel_reload();
        break;
    default:
        break;
    }
}

int eventHandler(SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN: {
        int code = event->key.keysym.sym;
        switch (code) {
        case SDLK_ESCAPE:
            demoSystem.exitDemo = 1;
            break;
        case SDLK_f:
            demoSystem.timing = 0;
            demoSystem.fps ^= 1;
            break;
        case SDLK_t:
            demoSystem.fps = 0;
            demoSystem.timing ^= 1;
            printf("Current time: %f\n", demoSystem.runTime);
            fflush(stdout);
            break;
        case SDLK_s:
            gldrv_screenshot();
            break;
        default:
            transport_key(code);
            break;
        }
        /* Keypad, arrows and function keys lie beyond the table: ignored. */
        if (code >= 0 && code < DEMO_KEY_COUNT)
            demoSystem.keys[code] = 1;
        break;
    }
    case SDL_KEYUP: {
        int code = event->key.keysym.sym;
        if (code >= 0 && code < DEMO_KEY_COUNT)
            demoSystem.keys[code] = 0;
        break;
    }
    case SDL_QUIT:
        demoSystem.exitDemo = 1;
        break;
    default:
        break;
    }
    return 0;
}
