/*
 * check.cpp - the check before the show (see check.h).
 *
 * Every step runs with faults caught (dkernel_try), so that a fault in one
 * section leaves the others to be checked: a section whose block holds a
 * fault of the script is not loaded, a section whose splines or load fail is
 * not checked further, and the sections of a type whose preload fails are
 * left out after the first of them reports it. Faults are kept and printed
 * at the end in line order, the reader's and the sections' merged.
 */
#include "kernel/check.h"

#include "base/signals.h"
#include "gl/font.h"
#include "gl/gldrv.h"
#include "kernel/beatgrid.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/file.h"
#include "sound/sound.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#define CHECK_MESSAGE_MAX 1024

static bool listing;
static std::vector<std::string> filesRead;

/* Every file a reader opens during the check, once, for --watch. */
static void note_fileRead(const char *path) {
    if (!listing || !path)
        return;
    for (const std::string &file : filesRead)
        if (file == path)
            return;
    filesRead.push_back(path);
}

struct CheckFault {
    int line; /* 0: the script as a whole */
    bool warning;
    std::string message;
};

/* The faults in the order met, and the sections whose blocks hold one. */
static std::vector<CheckFault> found;
static std::vector<const Section *> faultyBlocks;

static void keep(int line, bool warning, const char *message) {
    std::string text = message;
    while (!text.empty() && text.back() == '\n')
        text.pop_back(); /* one line a fault */
    found.push_back({line, warning, text});
}

void check_beginFaults(void) {
    found.clear();
    faultyBlocks.clear();
}

void check_report(int line, const char *message) {
    keep(line, false, message);
}

void check_takeScriptFault(void *, const ScriptFault *fault) {
    keep(fault->line, fault->warning, fault->message);
    if (fault->section && !fault->warning)
        faultyBlocks.push_back(fault->section);
}

bool check_blockFaulty(const Section *section) {
    return std::find(faultyBlocks.begin(), faultyBlocks.end(), section) != faultyBlocks.end();
}

int check_faultCount(void) {
    int faults = 0;
    for (const CheckFault &fault : found)
        faults += !fault.warning;
    return faults;
}

std::vector<std::string> check_takeFaults(int *faults) {
    std::stable_sort(found.begin(), found.end(),
                     [](const CheckFault &a, const CheckFault &b) { return a.line < b.line; });
    char path[CHECK_MESSAGE_MAX];
    dkernel_escape(demoSystem.scriptPath ? demoSystem.scriptPath : "", path, sizeof path);
    std::vector<std::string> lines;
    *faults = 0;
    for (const CheckFault &fault : found) {
        const char *kind = fault.warning ? "warning: " : "";
        char line[CHECK_MESSAGE_MAX * 3];
        if (fault.line > 0)
            snprintf(line, sizeof line, "%s:%d: %s%s", path, fault.line, kind,
                     fault.message.c_str());
        else
            snprintf(line, sizeof line, "%s: %s%s", path, kind, fault.message.c_str());
        lines.push_back(line);
        *faults += !fault.warning;
    }
    check_beginFaults();
    return lines;
}

/* Every fault on standard error; returns how many are not warnings. */
static int print_faults(void) {
    int faults = 0;
    for (const std::string &line : check_takeFaults(&faults))
        fprintf(stderr, "%s\n", line.c_str());
    fflush(stderr);
    return faults;
}

static void report(int line, const char *message) {
    check_report(line, message);
}

/* A start or end a hair off a beat is most often a beat typed by hand:
 * within 1 ms it is on the beat, beyond 60 ms it is meant to be between. */
#define BEAT_ON 0.001
#define BEAT_NEAR 0.060

static void check_beat(const char *key, float time, int line) {
    double off = fabs(beat_offBeat(time));
    if (off <= BEAT_ON || off > BEAT_NEAR)
        return;
    char message[CHECK_MESSAGE_MAX];
    snprintf(message, sizeof message, "%s %g is %.3f s off the beat", key, (double)time, off);
    keep(line, true, message);
}

static void check_beats(void) {
    if (!beat_gridOn())
        return;
    for (const Section *s = demoSystem.sectionList; s; s = s->next) {
        if (check_blockFaulty(s))
            continue; /* its times may be half read */
        check_beat("start", s->start, s->startLine ? s->startLine : s->line);
        check_beat("end", s->end, s->endLine ? s->endLine : s->line);
    }
}

/* Runs step(section) caught; a fault is reported on the section's line. */
static bool check_step(void (*step)(void *), Section *section) {
    char message[CHECK_MESSAGE_MAX];
    mySection = section;
    dkernel_faultPlace.section = section;
    bool ran = dkernel_try(step, section, message, sizeof message);
    dkernel_faultPlace.section = NULL;
    if (!ran)
        report(section->line, message);
    return ran;
}

static void step_openVideo(void *) {
    gldrv_init(demoSystem.demo_name);
    if (demoSystem.sound)
        sound_initSilent();
}

static void step_splines(void *section) {
    dkernel_loadSplines((Section *)section);
}

static void step_preload(void *section) {
    dkernel_preloadOnce(((Section *)section)->type);
}

static void step_load(void *section) {
    dkernel_loadSection((Section *)section);
    dkernel_finishLoad((Section *)section);
}

static void step_check(void *section) {
    sectionFunction[((Section *)section)->type].check();
}

bool check_loadSplines(Section *section) {
    return check_step(step_splines, section);
}

bool check_preload(Section *first, Section *loading) {
    char text[CHECK_MESSAGE_MAX];
    mySection = loading ? loading : first;
    dkernel_faultPlace.section = first;
    bool ran = dkernel_try(step_preload, first, text, sizeof text);
    dkernel_faultPlace.section = NULL;
    if (!ran)
        report(first->line, text);
    return ran;
}

bool check_load(Section *section) {
    return check_step(step_load, section);
}

bool check_renderChecks(Section *section) {
    return !sectionFunction[section->type].check || check_step(step_check, section);
}

static void step_font(void *) {
    text_load_debugFont();
}

/* Written as every file the player writes: whole under a new scratch name
 * beside it, then renamed over it, so a link planted under the name is
 * replaced, never followed, and a failed write leaves the old list. False
 * when the list cannot be written. */
static bool write_list(const char *listPath) {
    if (!listPath)
        return true;
    char scratch[FILE_SCRATCH_NAME_MAX];
    signals_hold(); /* made and published as one */
    int fd = file_createScratch(listPath, ".part", false, scratch, sizeof scratch);
    if (fd >= 0)
        signals_setScratch(SIGNALS_LIST, scratch);
    signals_release();
    FILE *out = fd >= 0 ? fdopen(fd, "w") : NULL;
    bool written = false;
    if (out) {
        for (const std::string &file : filesRead)
            fprintf(out, "%s\n", file.c_str());
        bool whole = !ferror(out);
        whole = fclose(out) == 0 && whole;
        if (whole)
            written = file_commit(scratch, listPath) == 0; /* removes the scratch on failure */
        else
            unlink(scratch);
    } else if (fd >= 0) {
        close(fd);
        unlink(scratch);
    }
    signals_setScratch(SIGNALS_LIST, NULL);
    if (!written) {
        char path[CHECK_MESSAGE_MAX];
        fprintf(stderr, "%s: cannot write the list of files read\n",
                dkernel_escape(listPath, path, sizeof path));
    }
    return written;
}

/* The end of a check: the faults, the list, the verdict. The shutdown that
 * follows gives no score: nothing was played. */
static int finish(const char *listPath, int sections) {
    int faults = print_faults();
    if (!write_list(listPath))
        faults++;
    demoSystem.bench = 0;
    if (faults > 0)
        return 255;
    char path[CHECK_MESSAGE_MAX];
    printf("%s: %d sections, no fault\n",
           dkernel_escape(demoSystem.scriptPath, path, sizeof path), sections);
    fflush(stdout);
    return 0;
}

/* The window's caption and size settings are the script's, but the window
 * is never full screen and its caption says what it is for. */
static std::string checkCaption;

int dkernel_check(const char *listPath) {
    listing = true;
    file_readHook = note_fileRead;
    check_beginFaults();
    /* Every section is checked: the played range does not matter. */
    demoSystem.startGiven = demoSystem.endGiven = demoSystem.atGiven = 0;
    note_fileRead(demoSystem.scriptPath);

    /* The window and the loads go on after faults of the script: a section
     * whose block holds one is left out below. */
    if (!dkernel_readScript(check_takeScriptFault, NULL))
        return finish(listPath, 0);
    check_beats();

    int sections = 0;
    Section *loading = NULL;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        sections++;
        if (!loading && s->type == dkernel_loadingType())
            loading = s;
    }

    checkCaption = std::string(demoSystem.demo_name ? demoSystem.demo_name : "") + " (check)";
    demoSystem.demo_name = checkCaption.c_str();
    glDriver.fullscreen = 0;
    char message[CHECK_MESSAGE_MAX];
    /* A window that cannot open belongs to the size lines, the last of them. */
    dkernel_faultPlace.line = 0;
    static const char *const sizes[] = {"gl_width", "gl_height", "gl_rttWidth", "gl_rttHeight"};
    for (const char *size : sizes) {
        int line = dkernel_variableLine(size);
        if (line > dkernel_faultPlace.line)
            dkernel_faultPlace.line = line;
    }
    if (!dkernel_try(step_openVideo, NULL, message, sizeof message)) {
        report(dkernel_faultPlace.line, message);
        return finish(listPath, sections);
    }
    dkernel_faultPlace.line = 0;
    init_control_vars();

    if (!loading)
        report(0, "Script: loading section is not found");

    /* Splines first, as start-up loads them before any preload. */
    std::vector<bool> failed(sections, false);
    int index = 0;
    for (Section *s = demoSystem.sectionList; s; s = s->next, index++)
        failed[index] = check_blockFaulty(s) || !check_loadSplines(s);

    bool typeFailed[SECTION_TYPE_MAX] = {false};
    for (int type = 0; type < sectionTypeCount; type++) {
        Section *first = NULL;
        index = 0;
        for (Section *s = demoSystem.sectionList; s && !first; s = s->next, index++)
            if (s->type == type && !failed[index])
                first = s;
        if (first)
            typeFailed[type] = !check_preload(first, loading);
    }

    index = 0;
    for (Section *s = demoSystem.sectionList; s; s = s->next, index++) {
        if (!failed[index] && !typeFailed[s->type] && check_load(s))
            check_renderChecks(s);
    }

    /* Last, as start-up loads it after every section. */
    if (!dkernel_try(step_font, NULL, message, sizeof message))
        report(0, message);
    return finish(listPath, sections);
}
