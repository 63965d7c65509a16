/*
 * mainloop.cpp - the program run: start-up, the one frame loop, shutdown.
 *
 * Every frame, played, recorded or exported, takes the same road: the clock
 * policy gives its time (real time, the recording's fixed step, the export's
 * exact times), the scheduler draws the timeline into the render area, and
 * the output takes the finished frame (bench figures, the encoder or a
 * recorded file, the overlays, the swap). A timeline that ends with `loop` on
 * starts again from demo_start without loading anything again (and says so
 * on standard error when DEMOPLAYER_TRACE_RESTART is set; the first frame of
 * the timeline says so when DEMOPLAYER_TRACE_START is set).
 */
#include "player/mainloop.h"

#include "base/signals.h"
#include "gl/font.h"
#include "gl/gldrv.h"
#include "kernel/check.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/reload.h"
#include "kernel/transport.h"
#include "kernel/warmup.h"
#include "output/bench.h"
#include "output/export.h"
#include "output/overlay.h"
#include "output/present.h"
#include "player/events.h"
#include "resources/cache.h"
#include "sections/section_types.h"
#include "sound/sound.h"

#include <SDL.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#define PAUSED_REST_MS 10 /* a paused loop need not spin */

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

/* ---------------------------------------------------------------------------
 * Start-up and shutdown
 * ------------------------------------------------------------------------- */

void dkernel_closeDemo(void) {
    if (demoSystem.sound)
        sound_end();
    /* What the cache keeps goes while the context is up, so that a leak
     * check sees only leaks. */
    cache_clear();
    gldrv_close();
    bench_report();
    SDL_Quit();
}

/* Before a fatal message: the demo closed as far as it was started, then the
 * section the fault arose in. */
static void fatal_shutdown(void) {
    dkernel_closeDemo();
    dkernel_printFaultPlace();
}

/* Between loading steps: one pending event; a quit ends the program there,
 * and stops an export as a quit between its frames does. */
static void loading_poll(void) {
    SDL_Event event;
    if (SDL_PollEvent(&event))
        eventHandler(&event);
    if (demoSystem.exitDemo && demoSystem.exportPath) {
        dkernel_faultPlace = FaultPlace{NULL, 0}; /* a stop, not the section's fault */
        export_cancel();
    }
    if (demoSystem.exitDemo) {
        dkernel_closeDemo();
        exit(0);
    }
}

void dkernel_setHooks(void) {
    dkernel_setShutdownHook(fatal_shutdown);
    sections_register();
    dkernel_setLoadingPoll(loading_poll);
    dkernel_setFaultDisplay(overlay_setFaults);
}

int SDL_main(int argc, char **argv) {
    signals_install(); /* before SDL, which then leaves SIGINT and SIGTERM alone */
    dkernel_setHooks();
    dkernel_tuneMemory();
    dkernel_getArguments(argc, argv);
    if (demoSystem.checkGiven) {
        int status = dkernel_check(demoSystem.listPath);
        dkernel_closeDemo();
        return status;
    }
    if (demoSystem.watchGiven && !demoSystem.exportPath) {
        dkernel_initWatched();
        dkernel_mainLoop();
        dkernel_closeDemo();
        return 0;
    }
    dkernel_loadScript();
    if (demoSystem.exportPath)
        dkernel_prepareExport();
    dkernel_initDemo();
    if (demoSystem.exportPath)
        export_begin(demoSystem.exportPath,
                     demoSystem.exportFps > 0.0 ? demoSystem.exportFps : demoSystem.record_fps);
    dkernel_mainLoop();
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
    gldrv_init(demoSystem.demo_name);
    /* The free camera reads the mouse as an offset from this point; SDL
     * ignores a warp before the window is open. */
    if (demoSystem.debug)
        SDL_WarpMouse(320, 240);
    init_control_vars();
    cache_beginLoad();
    init_sectionQueues();
    dkernel_warmUp();
    /* The music decoded meanwhile; a seek, the export and the first frame
     * read it. */
    sound_setWaitPoll(loading_poll);
    dkernel_finishLoading();
    sound_setWaitPoll(NULL);
    cache_endLoad(true);
    text_load_debugFont();
    init_timer();
    /* A reload goes on where the old run was, paused if it was. */
    if (demoSystem.pausedGiven && dkernel_transportAllowed())
        dkernel_setPaused(1);
    if (demoSystem.atGiven || demoSystem.paused)
        dkernel_seek(demoSystem.atGiven ? demoSystem.atArg : demoSystem.demo_start);
    if (demoSystem.bench == 2)
        dkernel_setRenderHook(bench_render);
}

/* A reader's fault here comes again with the load, where it is shown. */
static void ignore_fault(void *, const ScriptFault *) {}

/* --watch: the window opens with the script's settings as far as they read,
 * whatever its faults, and the load shows the faults there and waits for a
 * save; a clean script plays at once. */
void dkernel_initWatched(void) {
    dkernel_readScript(ignore_fault, NULL);
    dkernel_freeScript();
    if (demoSystem.sound)
        sound_init();
    gldrv_init(demoSystem.demo_name);
    if (demoSystem.debug)
        SDL_WarpMouse(320, 240);
    init_control_vars();
    init_timer();
    dkernel_startWatch();
    dkernel_loadWatched();
    if (demoSystem.bench == 2)
        dkernel_setRenderHook(bench_render);
}

/* ---------------------------------------------------------------------------
 * The frame loop
 * ------------------------------------------------------------------------- */

static bool trace_enabled(const char *name) {
    const char *value = getenv(name);
    return value && *value && strcmp(value, "0") != 0;
}

/* With DEMOPLAYER_TRACE_RESTART set, each looping restart prints a line on
 * standard error, so that a soak run can see every pass; set to `heap`, the
 * line adds what the heap holds then: the bytes in use, the free bytes it
 * keeps and its mapped blocks, in kB (a leak grows the first, a fragmented
 * heap the second). */
static void trace_restart(void) {
    static int enabled = -1;
    static bool heap;
    static unsigned passes;
    if (enabled < 0) {
        enabled = trace_enabled("DEMOPLAYER_TRACE_RESTART");
        heap = enabled && strcmp(getenv("DEMOPLAYER_TRACE_RESTART"), "heap") == 0;
    }
    if (!enabled)
        return;
    if (!heap) {
        fprintf(stderr, "Restart %u\n", ++passes);
        return;
    }
    struct mallinfo2 info = mallinfo2();
    fprintf(stderr, "Restart %u: heap in use %zu kB, free %zu kB, mapped %zu kB\n", ++passes,
            info.uordblks / 1024, info.fordblks / 1024, info.hblkhd / 1024);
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

/* With DEMOPLAYER_TRACE_RELOAD set, the first frame shown after a reload
 * prints a line on standard error, for the reload benchmark. */
static void trace_reload(void) {
    static int enabled = -1;
    static unsigned seen;
    if (enabled < 0)
        enabled = trace_enabled("DEMOPLAYER_TRACE_RELOAD");
    unsigned count = dkernel_reloadCount();
    if (!enabled || count == seen)
        return;
    seen = count;
    fprintf(stderr, "Reload frame\n");
    fflush(stderr);
}

/* The timeline at the clock's time, handed to the output. */
static void draw_frame(void) {
    process_sectionQueues();
    bench_endFrame();
    present_frame();
}

static void draw_step(void *) {
    draw_frame();
}

/* Under --watch a fault in a frame holds the picture with the fault shown
 * until a save mends it, instead of ending the run. False when it did. */
static bool draw_watched(void) {
    if (!demoSystem.watchGiven) {
        draw_frame();
        return true;
    }
    char message[1024];
    if (dkernel_try(draw_step, NULL, message, sizeof message))
        return true;
    gldrv_recover();
    dkernel_holdFault(message);
    return false;
}

/* After a played or recorded frame: time stands while paused, else the clock
 * goes on, and a timeline that ended starts again when it loops. */
static void play_next(void) {
    trace_start();
    trace_reload();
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

/* After an exported frame: the range ends by frame count, not by the queues
 * running dry. */
static void export_next(void) {
    demoSystem.frameCount++;
    demoSystem.exitDemo = 0;
    export_frameDone();
}

void dkernel_doExec(void) {
    draw_frame();
    play_next();
}

/* The events before a frame: for an export every pending one (a quit cancels
 * it); for a play one at a time, each turn of the loop, and a frame only when
 * none is pending. True when the turn goes on to a frame. */
static bool take_events(bool exporting) {
    SDL_Event event;
    if (exporting) {
        while (SDL_PollEvent(&event))
            eventHandler(&event);
        if (demoSystem.exitDemo)
            export_cancel();
        return true;
    }
    if (dkernel_pollReload())
        return false; /* the picture may have changed: take the turn again */
    if (!SDL_PollEvent(&event))
        return true;
    eventHandler(&event);
    return false;
}

void dkernel_mainLoop(void) {
    bool exporting = export_state() != NULL;
    /* A paused picture is shown again only when an event may have changed
     * it (an overlay, the window exposed): a still picture costs no drawing. */
    bool pausedStale = true;
    events_setPlaying(!exporting);
    while (exporting ? export_running() : !demoSystem.exitDemo) {
        if (!take_events(exporting)) {
            pausedStale = true;
            continue;
        }
        if (dkernel_faultHeld() || (demoSystem.paused && !demoSystem.seekFrame)) {
            if (pausedStale)
                present_again();
            pausedStale = false;
            SDL_Delay(PAUSED_REST_MS);
            continue;
        }
        if (exporting)
            clock_exactFrame(export_state()->frame);
        if (exporting) {
            draw_frame();
        } else if (!draw_watched()) {
            pausedStale = true;
            continue;
        }
        if (exporting)
            export_next();
        else
            play_next();
    }
    if (exporting)
        export_end();
    events_setPlaying(false);
}
