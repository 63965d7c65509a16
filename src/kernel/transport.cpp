/*
 * transport.cpp - pause, seek and reload for authors tuning a demo.
 *
 * Seeking reuses the restart's pieces (queues rebuilt, generator reseeded)
 * and anchors the clock so that the time goes on from the new point. Pausing
 * stops the clock and the mixer; the loop then shows the last frame again.
 * Reloading checks the new script in a child process, so that a script that
 * no longer reads leaves the playing demo untouched, then replaces the
 * process with a fresh player at the current time: nothing of the old run
 * stays behind.
 */
#include "kernel/transport.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/mainloop.h"
#include "kernel/present.h"
#include "kernel/registry.h"
#include "scene/random.h"
#include "sound/sound.h"

#include <SDL.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#define PAUSED_REST_MS 10 /* a paused loop need not spin */

bool dkernel_transportAllowed(void) {
    return !demoSystem.record && !demoSystem.exportPath;
}

float dkernel_playedEnd(void) {
    if (demoSystem.demo_end > 0.0f)
        return demoSystem.demo_end;
    float end = demoSystem.demo_start;
    for (const Section *s = demoSystem.sectionList; s; s = s->next)
        if (dkernel_inPlayedRange(s) && s->end > end)
            end = s->end;
    return end;
}

/* ---------------------------------------------------------------------------
 * Seek and pause
 * ------------------------------------------------------------------------- */

/* The clock reads `runTime` now and goes on from it. */
static void anchor_timer(void) {
    demoSystem.startTime = dkernel_clock() - (demoSystem.runTime - demoSystem.demo_start);
}

void dkernel_seek(float t) {
    float end = dkernel_playedEnd();
    if (t > end)
        t = end;
    if (t < demoSystem.demo_start)
        t = demoSystem.demo_start;

    if (demoSystem.sound)
        sound_stopAll();
    demoSystem.runTime = t;
    demoSystem.frameTime = 0.0f;
    demoSystem.fpsTime = 0.0f;
    demoSystem.fpsFrames = 0;
    demoSystem.exitDemo = 0;
    rand_seed(0, 0);
    seek_sectionQueues(t);
    for (const SectionType &type : sectionFunction)
        if (type.seek)
            type.seek(t);
    anchor_timer();
    if (demoSystem.paused)
        demoSystem.seekFrame = 1;
}

void dkernel_setPaused(int paused) {
    paused = paused ? 1 : 0;
    if (paused == demoSystem.paused)
        return;
    demoSystem.paused = (uint8_t)paused;
    if (demoSystem.sound)
        sound_setPaused(paused);
    if (!paused)
        anchor_timer();
}

void dkernel_showPaused(void) {
    present_again();
    SDL_Delay(PAUSED_REST_MS);
}

/* ---------------------------------------------------------------------------
 * Reload
 * ------------------------------------------------------------------------- */

[[noreturn]] static void check_failed(const char *message) {
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
    _exit(255);
}

/* Reads the script in a child process, which takes its memory and any
 * failure with it; true when it reads. */
static bool script_reads(void) {
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        dkernel_errorHook = check_failed;
        dkernel_loadScript();
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static std::string time_argument(float t) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", (double)t);
    return text;
}

void dkernel_reload(void) {
    if (!script_reads()) {
        dkernel_warning("Reload: the script '%s' does not read; going on with the old one\n",
                        demoSystem.scriptPath);
        return;
    }

    std::vector<std::string> args = {demoSystem.argv[0]};
    if (demoSystem.startGiven)
        args.insert(args.end(), {"--start", time_argument(demoSystem.startArg)});
    if (demoSystem.endGiven)
        args.insert(args.end(), {"--end", time_argument(demoSystem.endArg)});
    args.insert(args.end(),
                {"--at", time_argument(demoSystem.runTime), "--", demoSystem.scriptPath});
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(NULL);

    /* The old run lets go of the window and the sound device first; its
     * score, if any, would measure nothing the author asked for. */
    if (demoSystem.sound)
        sound_end();
    gldrv_close();
    SDL_Quit();
    fflush(stdout);
    fflush(stderr);
    execv("/proc/self/exe", argv.data());
    dkernel_error("Reload: cannot start the player again (%s)", strerror(errno));
}
