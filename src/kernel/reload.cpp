/*
 * reload.cpp - the demo rebuilt in place (see reload.h).
 *
 * The new script is read into demoSystem while the old one waits in a
 * ScriptState; its sections load with every fault caught, in the order a
 * start loads them, and gather their faults as the check does. Whichever
 * script loses is swapped back into demoSystem to let go of its sections,
 * and the file cache drops what only the loser used.
 */
#include "kernel/reload.h"

#include "gl/font.h"
#include "gl/gldrv.h"
#include "kernel/check.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/transport.h"
#include "kernel/warmup.h"
#include "kernel/watch.h"
#include "resources/cache.h"
#include "resources/file.h"
#include "sound/sound.h"

#include <SDL.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <unordered_map>
#include <unordered_set>

#define LOADING_SCREEN_AFTER_MS 500 /* a quicker reload shows no loading screen */
#define LOADING_REDRAW_MS 40
#define RELOAD_MESSAGE_MAX 1024

static void (*faultDisplay)(const std::vector<std::string> &lines);
static bool faultHeld;   /* a frame stopped on a fault, or no script plays */
static bool faultsShown; /* the last reload's faults are up */
static unsigned reloads;
static std::vector<std::string> knownFiles; /* what the demo read: watched */

/* A script's sections are loaded and play (a start under --watch whose
 * script is faulty has none). */
static bool demo_plays(void) {
    return demoSystem.sectionList != NULL;
}

void dkernel_setFaultDisplay(void (*show)(const std::vector<std::string> &lines)) {
    faultDisplay = show;
}

bool dkernel_faultHeld(void) {
    return faultHeld;
}

unsigned dkernel_reloadCount(void) {
    return reloads;
}

static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

static void show_faults(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    if (faultDisplay)
        faultDisplay(lines);
}

/* ---------------------------------------------------------------------------
 * Files read
 * ------------------------------------------------------------------------- */

static void (*outerReadHook)(const char *path);

static void remember_file(const char *path) {
    if (!path)
        return;
    for (const std::string &known : knownFiles)
        if (known == path)
            return;
    knownFiles.push_back(path);
}

static void note_file(const char *path) {
    if (outerReadHook)
        outerReadHook(path);
    remember_file(path);
}

/* The script, everything a load tried to read (a missing file too: it may
 * come) and what the cache keeps. */
static void watch_knownFiles(void) {
    if (!demoSystem.watchGiven)
        return;
    std::vector<std::string> paths = knownFiles;
    for (const std::string &path : cache_paths())
        paths.push_back(path);
    watch_setFiles(paths);
}

/* ---------------------------------------------------------------------------
 * Sections kept as they are
 *
 * A new section read from the same block as an old one that loaded, whose
 * files have not changed since, would load into the same thing: the old one
 * takes its place instead, so a reload costs what changed, not the length of
 * the demo. It is built afresh all the same: the seek after the reload
 * starts it again, as a seek does.
 * ------------------------------------------------------------------------- */

template <typename T> static void append(std::string *key, const T *values, int count) {
    key->append((const char *)values, sizeof(T) * (size_t)(count > 0 ? count : 0));
}

/* Everything the reader put into the section from its block. */
static std::string block_key(const Section *s) {
    std::string key;
    append(&key, &s->type, 1);
    append(&key, &s->start, 1);
    append(&key, &s->end, 1);
    append(&key, &s->duration, 1);
    append(&key, &s->layer, 1);
    append(&key, &s->syncCount, 1);
    append(&key, s->syncs, s->syncCount);
    append(&key, &s->paramCount, 1);
    append(&key, s->params, s->paramCount);
    append(&key, &s->stringCount, 1);
    for (int i = 0; i < s->stringCount; i++)
        key.append(s->strings[i], strlen(s->strings[i]) + 1);
    append(&key, &s->splineCount, 1);
    append(&key, s->splineDurations, s->splineCount);
    for (int i = 0; i < s->splineCount; i++)
        key.append(s->splineFiles[i], strlen(s->splineFiles[i]) + 1);
    return key;
}

/* New section -> the old one kept in its place. */
static std::unordered_map<const Section *, Section *> keptFor;

static Section *kept(const Section *fresh) {
    auto found = keptFor.find(fresh);
    return found == keptFor.end() ? NULL : found->second;
}

/* Pairs every new section with an equal old one that loaded and whose files
 * are unchanged, each old one once; their files stay in the cache. */
static void find_kept(ScriptState *old) {
    keptFor.clear();
    std::unordered_multimap<std::string, Section *> loaded;
    for (Section *s = *dkernel_scriptSections(old); s; s = s->next)
        if (s->loaded)
            loaded.emplace(block_key(s), s);
    for (Section *s = demoSystem.sectionList; s && !loaded.empty(); s = s->next) {
        auto range = loaded.equal_range(block_key(s));
        for (auto at = range.first; at != range.second; ++at) {
            if (!cache_userCurrent(at->second))
                continue;
            cache_markUser(at->second);
            /* its faults are told at today's lines */
            at->second->line = s->line;
            at->second->startLine = s->startLine;
            at->second->endLine = s->endLine;
            keptFor[s] = at->second;
            loaded.erase(at);
            break;
        }
    }
}

/* The kept old sections take their new twins' places in the new script's
 * list (in demoSystem) and leave the old one's; the twins go. */
static void swap_kept(ScriptState *old) {
    if (keptFor.empty())
        return;
    std::unordered_set<const Section *> taken;
    for (const auto &pair : keptFor)
        taken.insert(pair.second);
    for (Section **at = dkernel_scriptSections(old); *at;) {
        if (taken.count(*at))
            *at = (*at)->next;
        else
            at = &(*at)->next;
    }
    for (Section **at = &demoSystem.sectionList; *at; at = &(*at)->next) {
        Section *twin = kept(*at);
        if (!twin)
            continue;
        Section *fresh = *at;
        twin->next = fresh->next;
        *at = twin;
        dkernel_freeSection(fresh);
    }
    keptFor.clear();
}

/* ---------------------------------------------------------------------------
 * Loading the new demo, faults caught
 * ------------------------------------------------------------------------- */

/* The font is the run's, not a demo's: kept whichever script wins. */
static void step_font(void *font) {
    struct Restore {
        unsigned mark = cache_setMark(CACHE_RUN);
        ~Restore() { cache_setMark(mark); }
    } restore;
    text_load_font((Font *)font, strDebugFont, 16, 16, FONT_DEBUG_PATH);
}

/* The new script's loading screen, once loading has taken long enough to
 * want one; `loader` is null until it loaded. */
struct LoadingShow {
    Section *loader;
    double began;
    double drawnAt;
    bool started;
};

static void show_progress(LoadingShow *show) {
    double now = now_ms();
    if (!show->loader || now - show->began < LOADING_SCREEN_AFTER_MS ||
        (show->started && now - show->drawnAt < LOADING_REDRAW_MS))
        return;
    const SectionType *type = &sectionFunction[show->loader->type];
    mySection = show->loader;
    if (!show->started)
        type->init();
    show->started = true;
    type->render();
    show->drawnAt = now_ms();
}

/* Loads every played section of the script in demoSystem, as a start does:
 * splines, each type's preload, then the loading screen and the others in
 * script order with their music; a kept old section stands in for its twin,
 * loaded already. Every section's render-time checks run. Every fault is
 * reported; a section whose block or an earlier step failed goes no
 * further. */
static void load_demo(double began) {
    Section *loader = NULL;
    for (Section *s = demoSystem.sectionList; s && !loader; s = s->next)
        if (s->type == dkernel_loadingType())
            loader = s;
    if (!loader)
        check_report(0, "Script: loading section is not found");

    std::vector<Section *> sections;
    if (loader)
        sections.push_back(loader);
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        if (s != loader && dkernel_inPlayedRange(s))
            sections.push_back(s);
    std::vector<Section *> ready;
    for (Section *s : sections) {
        Section *twin = kept(s);
        if (twin)
            ready.push_back(twin);
        else if (!check_blockFaulty(s) && check_loadSplines(s))
            ready.push_back(s);
    }
    if (loader && kept(loader))
        loader = kept(loader);

    bool typeFailed[SECTION_TYPE_MAX] = {false};
    for (Section *s : ready) {
        if (s->loaded || sectionPreloaded[s->type] || typeFailed[s->type])
            continue;
        typeFailed[s->type] = !check_preload(s, loader);
    }

    demoSystem.loadDone = 0;
    demoSystem.loadTypeCount = 0;
    demoSystem.loadSectionCount = (int32_t)ready.size();
    LoadingShow show = {NULL, began, 0.0, false};
    for (Section *s : ready) {
        if (!s->loaded && (typeFailed[s->type] || !check_load(s)))
            continue;
        check_renderChecks(s);
        demoSystem.loadDone++;
        if (s == loader)
            show.loader = loader;
        show_progress(&show);
    }
    if (show.started) {
        mySection = loader;
        sectionFunction[loader->type].end();
    }
}

/* The debug font, checked as a start would load it; the band writes with
 * it whatever else is wrong. */
static void load_font(void) {
    Font font = debugFont;
    char message[RELOAD_MESSAGE_MAX];
    if (dkernel_try(step_font, &font, message, sizeof message))
        debugFont = font;
    else
        check_report(0, message);
}

/* ---------------------------------------------------------------------------
 * The reload
 * ------------------------------------------------------------------------- */

static bool same_window(const GlDriver &a, const GlDriver &b) {
    return a.width == b.width && a.height == b.height && a.fullscreen == b.fullscreen &&
           a.rttWidth == b.rttWidth && a.rttHeight == b.rttHeight &&
           a.panoramic == b.panoramic && a.bpp == b.bpp && a.zbuffer == b.zbuffer &&
           a.stencil == b.stencil;
}

static std::string time_argument(float t) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", (double)t);
    return text;
}

/* The player afresh on the same command line, at the same time, paused or
 * not, still watching: for what needs a new window or another clock. */
[[noreturn]] static void restart(float at) {
    std::vector<std::string> args = {demoSystem.argv[0]};
    if (demoSystem.startGiven)
        args.insert(args.end(), {"--start", time_argument(demoSystem.startArg)});
    if (demoSystem.endGiven)
        args.insert(args.end(), {"--end", time_argument(demoSystem.endArg)});
    args.insert(args.end(), {"--at", time_argument(at)});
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
    sound_end();
    gldrv_close();
    SDL_Quit();
    fflush(stdout);
    fflush(stderr);
    execv("/proc/self/exe", argv.data());
    dkernel_error("Reload: cannot start the player again (%s)", strerror(errno));
}

/* Lets go of what the sections of the script in demoSystem hold. */
static void release_sections(void) {
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        dkernel_releaseSection(s);
    mySection = NULL;
}

/* The new script in demoSystem failed: it goes, the old one comes back. */
static void keep_old(ScriptState *old, const std::vector<std::string> &faults) {
    keptFor.clear();
    release_sections();
    dkernel_swapScript(old);
    dkernel_freeScriptState(old); /* now the new script */
    cache_endLoad(false);
    faultsShown = true;
    if (!demo_plays())
        faultHeld = true; /* nothing to play: the faults stay up */
    show_faults(faults);
    if (demo_plays()) {
        char path[RELOAD_MESSAGE_MAX];
        fprintf(stderr, "Reload: the script '%s' has faults; going on with the old one\n",
                dkernel_escape(demoSystem.scriptPath, path, sizeof path));
        fflush(stderr);
    }
}

static float seekTo;
static void step_seek(void *) {
    dkernel_seek(seekTo);
}

/* The new script in demoSystem loaded cleanly: the old one goes, and the
 * new one goes on at `at`. */
static void take_new(ScriptState *old, float at,
                     const std::vector<std::string> &warnings) {
    if (demoSystem.sound)
        sound_stopAll();
    swap_kept(old);
    dkernel_swapScript(old);
    bool first = !demo_plays();
    release_sections();
    dkernel_swapScript(old);
    dkernel_freeScriptState(old); /* now the old script */
    cache_endLoad(true);
    demoSystem.readyQueue = demoSystem.runQueue = NULL;
    for (const std::string &line : warnings)
        fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    if (faultDisplay)
        faultDisplay({});
    faultHeld = false;
    gldrv_setCaption(demoSystem.demo_name);

    if (demoSystem.sound && !sound_rate())
        sound_init();
    if (demoSystem.sound)
        sound_setPaused(demoSystem.paused);
    if (first) {
        init_control_vars();
        dkernel_warmUp();
        init_timer();
        at = demoSystem.atGiven ? demoSystem.atArg : demoSystem.demo_start;
        if (demoSystem.pausedGiven && dkernel_transportAllowed())
            dkernel_setPaused(1);
    }
    char message[RELOAD_MESSAGE_MAX];
    seekTo = at;
    if (!dkernel_try(step_seek, NULL, message, sizeof message))
        dkernel_holdFault(message);
}

/* Reads and loads the script; true when it replaced the demo. */
static bool reload_now(void) {
    double began = now_ms();
    bool first = !demo_plays();
    float at = demoSystem.runTime;
    GlDriver window = glDriver;
    int32_t record = demoSystem.record, bench = demoSystem.bench;

    ScriptState *old = dkernel_newScriptState();
    dkernel_swapScript(old);
    check_beginFaults();
    outerReadHook = file_readHook;
    file_readHook = note_file;
    remember_file(demoSystem.scriptPath);
    remember_file(FONT_DEBUG_PATH);
    bool opened = dkernel_readScript(check_takeScriptFault, NULL);
    if (opened && check_faultCount() == 0 && !first &&
        (!same_window(window, glDriver) || record != demoSystem.record ||
         bench != demoSystem.bench))
        restart(at);

    /* A faulty script loads too, but for its faulty blocks: every fault is
     * found at once. */
    cache_beginLoad();
    if (opened) {
        find_kept(old);
        load_demo(began);
    }
    load_font();
    int faults = 0;
    std::vector<std::string> lines = check_takeFaults(&faults);
    file_readHook = outerReadHook;
    dkernel_faultPlace.section = NULL;
    dkernel_faultPlace.line = 0;

    bool clean = opened && faults == 0;
    if (clean)
        take_new(old, at, lines);
    else
        keep_old(old, lines);
    watch_knownFiles();
    if (clean && (!first || faultsShown)) {
        reloads++;
        char path[RELOAD_MESSAGE_MAX];
        fprintf(stderr, "%s: reloaded in %.0f ms\n",
                dkernel_escape(demoSystem.scriptPath, path, sizeof path), now_ms() - began);
        fflush(stderr);
    }
    if (clean)
        faultsShown = false;
    return clean;
}

void dkernel_dropDemo(void) {
    if (demoSystem.sound)
        sound_stopAll();
    release_sections();
    dkernel_freeScript();
    cache_beginLoad(); /* nothing is marked for the next demo: */
    cache_endLoad(true);
    faultHeld = false;
}

void dkernel_reload(void) {
    if (dkernel_transportAllowed() || !demo_plays())
        reload_now();
}

bool dkernel_loadWatched(void) {
    return reload_now();
}

void dkernel_startWatch(void) {
    remember_file(demoSystem.scriptPath);
    if (!watch_setFiles({demoSystem.scriptPath})) {
        fprintf(stderr, "Watch: inotify is not available (%s); r still reloads\n", strerror(errno));
        fflush(stderr);
        return;
    }
    watch_knownFiles();
}

bool dkernel_pollReload(void) {
    if (!demoSystem.watchGiven || !watch_changed())
        return false;
    dkernel_reload();
    return true;
}

void dkernel_holdFault(const char *message) {
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    char path[RELOAD_MESSAGE_MAX];
    dkernel_escape(demoSystem.scriptPath ? demoSystem.scriptPath : "", path, sizeof path);
    const Section *s = dkernel_faultPlace.section;
    char line[RELOAD_MESSAGE_MAX * 3];
    if (s)
        snprintf(line, sizeof line, "%s:%d: %s", path, s->line, text.c_str());
    else
        snprintf(line, sizeof line, "%s: %s", path, text.c_str());
    dkernel_faultPlace.section = NULL;
    faultHeld = true;
    if (demoSystem.sound)
        sound_setPaused(1);
    show_faults({line});
}
