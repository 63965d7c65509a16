/*
 * transport.cpp - pause, seek and reload for authors tuning a demo.
 *
 * Seeking reuses the restart's pieces (queues rebuilt, generator reseeded)
 * and anchors the clock so that the time goes on from the new point. Pausing
 * stops the clock and the mixer; the loop then shows the last frame again.
 * Reloading first runs the check (--check) on the new script in a process of
 * its own while the demo plays on, so that a script with any fault leaves
 * the playing demo untouched; a clean one replaces the process with a fresh
 * player at the current time: nothing of the old run stays behind. With
 * --watch the checks also list the files to watch, and a change to any of
 * them reloads.
 */
#include "kernel/transport.h"

#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/watch.h"
#include "scene/random.h"
#include "sound/sound.h"

#include <SDL.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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
    for (int type = 0; type < sectionTypeCount; type++)
        if (sectionFunction[type].seek)
            sectionFunction[type].seek(t);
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

/* ---------------------------------------------------------------------------
 * Reload
 * ------------------------------------------------------------------------- */

/* The check of the script in a process of its own: 0 when none runs. A
 * check for a reload restarts the player when it finds no fault; the check
 * that --watch starts with only lists the files to watch. */
static pid_t checkPid;
static bool checkReloads;
static bool reloadQueued; /* asked for while a check ran */
static char listFile[64]; /* where the checks of --watch list the files read */

static bool make_listFile(void) {
    if (listFile[0])
        return true;
    char pattern[] = "/tmp/demoplayer-files-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        return false;
    close(fd);
    snprintf(listFile, sizeof listFile, "%s", pattern);
    atexit([] { unlink(listFile); });
    return true;
}

static void start_check(bool reloads) {
    std::vector<std::string> args = {demoSystem.argv[0], "--check"};
    if (demoSystem.watchGiven && make_listFile())
        args.insert(args.end(), {"--list", listFile});
    args.insert(args.end(), {"--", demoSystem.scriptPath});
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(NULL);

    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "Reload: cannot check the script (%s)\n", strerror(errno));
        fflush(stderr);
        return;
    }
    if (child == 0) {
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    checkPid = child;
    checkReloads = reloads;
}

static std::string time_argument(float t) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", (double)t);
    return text;
}

/* The script and the files its last check listed. */
static std::vector<std::string> watched_files(void) {
    std::vector<std::string> paths = {demoSystem.scriptPath};
    FILE *list = listFile[0] ? fopen(listFile, "r") : NULL;
    if (list) {
        char line[PATH_MAX + 2];
        while (fgets(line, sizeof line, list)) {
            line[strcspn(line, "\n")] = '\0';
            paths.push_back(line);
        }
        fclose(list);
    }
    return paths;
}

/* The player afresh on the same command line, at the same time, paused or
 * not, still watching. */
[[noreturn]] static void restart(void) {
    std::vector<std::string> args = {demoSystem.argv[0]};
    if (demoSystem.startGiven)
        args.insert(args.end(), {"--start", time_argument(demoSystem.startArg)});
    if (demoSystem.endGiven)
        args.insert(args.end(), {"--end", time_argument(demoSystem.endArg)});
    args.insert(args.end(), {"--at", time_argument(demoSystem.runTime)});
    if (demoSystem.paused)
        args.push_back("--paused");
    if (demoSystem.watchGiven)
        args.push_back("--watch");
    args.insert(args.end(), {"--", demoSystem.scriptPath});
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
    if (listFile[0])
        unlink(listFile);
    fflush(stdout);
    fflush(stderr);
    execv("/proc/self/exe", argv.data());
    dkernel_error("Reload: cannot start the player again (%s)", strerror(errno));
}

void dkernel_reload(void) {
    if (checkPid > 0)
        reloadQueued = true;
    else
        start_check(true);
}

void dkernel_startWatch(void) {
    if (!watch_setFiles({demoSystem.scriptPath})) {
        fprintf(stderr, "Watch: inotify is not available (%s); r still reloads\n", strerror(errno));
        fflush(stderr);
        return;
    }
    start_check(false);
}

void dkernel_pollReload(void) {
    if (checkPid > 0) {
        int status = 0;
        pid_t done = waitpid(checkPid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
            return;
        checkPid = 0;
        bool clean = done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (demoSystem.watchGiven)
            watch_setFiles(watched_files());
        if (checkReloads && clean && !reloadQueued)
            restart();
        if (checkReloads && !clean) {
            dkernel_warning("Reload: the script '%s' has faults; going on with the old one\n",
                            demoSystem.scriptPath);
        }
        if (reloadQueued) {
            reloadQueued = false;
            start_check(true);
            return;
        }
    }
    if (demoSystem.watchGiven && watch_changed() && dkernel_transportAllowed())
        dkernel_reload();
}
