/*
 * check.cpp - the check before the show (see check.h).
 *
 * Every step runs with faults caught (dkernel_try), so that a fault in one
 * section leaves the others to be checked: a section whose splines or load
 * fail is not checked further, and the sections of a type whose preload
 * fails are left out after the first of them reports it.
 */
#include "kernel/check.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/clock.h"
#include "kernel/registry.h"
#include "resources/file.h"
#include "sound/sound.h"

#include <stdio.h>
#include <string.h>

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

static int faults;

static void report(int line, const char *message) {
    if (line > 0)
        fprintf(stderr, "%s:%d: %s\n", demoSystem.scriptPath, line, message);
    else
        fprintf(stderr, "%s: %s\n", demoSystem.scriptPath, message);
    fflush(stderr);
    faults++;
}

/* Runs step(section) caught; a fault is reported on the section's line. */
static bool section_step(void (*step)(void *), Section *section) {
    char message[CHECK_MESSAGE_MAX];
    mySection = section;
    dkernel_faultPlace.section = section;
    bool ran = dkernel_try(step, section, message, sizeof message);
    dkernel_faultPlace.section = NULL;
    if (!ran)
        report(section->line, message);
    return ran;
}

static void step_readScript(void *) {
    dkernel_loadScript();
}

static void step_openVideo(void *) {
    gldrv_init(demoSystem.demo_name);
    if (demoSystem.sound)
        sound_initSilent();
}

static void step_splines(void *section) {
    dkernel_loadSplines((Section *)section);
}

static int preloadType;
static void step_preload(void *) {
    sectionFunction[preloadType].preload();
    sectionPreloaded[preloadType] = true;
}

static void step_load(void *section) {
    sectionFunction[((Section *)section)->type].load();
    dkernel_finishLoad((Section *)section);
}

static void step_check(void *section) {
    sectionFunction[((Section *)section)->type].check();
}

static void write_list(const char *listPath) {
    if (!listPath)
        return;
    FILE *out = fopen(listPath, "w");
    if (!out) {
        fprintf(stderr, "%s: cannot write the list of files read\n", listPath);
        faults++;
        return;
    }
    for (const std::string &file : filesRead)
        fprintf(out, "%s\n", file.c_str());
    fclose(out);
}

/* The end of a check: the list, the verdict. The shutdown that follows
 * gives no score: nothing was played. */
static int finish(const char *listPath, int sections) {
    write_list(listPath);
    demoSystem.bench = 0;
    if (faults > 0)
        return 255;
    printf("%s: %d sections, no fault\n", demoSystem.scriptPath, sections);
    fflush(stdout);
    return 0;
}

/* The window's caption and size settings are the script's, but the window
 * is never full screen and its caption says what it is for. */
static std::string checkCaption;

int dkernel_check(const char *listPath) {
    listing = true;
    file_readHook = note_fileRead;
    faults = 0;
    /* Every section is checked: the played range does not matter. */
    demoSystem.startGiven = demoSystem.endGiven = demoSystem.atGiven = 0;
    note_fileRead(demoSystem.scriptPath);

    char message[CHECK_MESSAGE_MAX];
    if (!dkernel_try(step_readScript, NULL, message, sizeof message)) {
        report(dkernel_faultPlace.line, message);
        return finish(listPath, 0);
    }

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
        failed[index] = !section_step(step_splines, s);

    bool typeFailed[SECTION_TYPE_MAX] = {false};
    for (int type = 0; type < sectionTypeCount; type++) {
        Section *first = NULL;
        index = 0;
        for (Section *s = demoSystem.sectionList; s && !first; s = s->next, index++)
            if (s->type == type && !failed[index])
                first = s;
        if (!first)
            continue;
        preloadType = type;
        mySection = loading ? loading : first;
        char text[CHECK_MESSAGE_MAX];
        dkernel_faultPlace.section = first;
        if (!dkernel_try(step_preload, NULL, text, sizeof text)) {
            report(first->line, text);
            typeFailed[type] = true;
        }
        dkernel_faultPlace.section = NULL;
    }

    index = 0;
    for (Section *s = demoSystem.sectionList; s; s = s->next, index++) {
        if (failed[index] || typeFailed[s->type])
            continue;
        if (!section_step(step_load, s))
            continue;
        if (sectionFunction[s->type].check)
            section_step(step_check, s);
    }

    return finish(listPath, sections);
}
