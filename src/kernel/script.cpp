/*
 * script.cpp - the command line and the script reader.
 *
 * The script's first lines set global variables of `demoSystem` and
 * `glDriver`; from the first [header] on, each block describes one section
 * whose inputs (params, strings, splines, syncs) are kept by position. Any
 * problem stops the program with a message that begins with "Script: ";
 * the collecting reader (the check) hands each to a sink and goes on.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/file.h"
#include "resources/limits.h"
#include "resources/spline.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

/* ---------------------------------------------------------------------------
 * Variable tables
 * ------------------------------------------------------------------------- */

enum ScriptValueType { SCRIPT_INT = 0, SCRIPT_FLOAT = 1, SCRIPT_STRING = 2 };

struct ScriptCommand {
    const char *name;
    ScriptValueType type;
    void *target;
};

static const ScriptCommand scriptCommand[] = {
    {"demo_name", SCRIPT_STRING, &demoSystem.demo_name},
    {"fps", SCRIPT_INT, &demoSystem.fps},
    {"timing", SCRIPT_INT, &demoSystem.timing},
    {"debug", SCRIPT_INT, &demoSystem.debug},
    {"record", SCRIPT_INT, &demoSystem.record},
    {"record_fps", SCRIPT_FLOAT, &demoSystem.record_fps},
    {"compress_tga", SCRIPT_INT, &demoSystem.compress_tga},
    {"loop", SCRIPT_INT, &demoSystem.loop},
    {"sound", SCRIPT_INT, &demoSystem.sound},
    {"bench", SCRIPT_INT, &demoSystem.bench},
    {"demo_start", SCRIPT_FLOAT, &demoSystem.demo_start},
    {"demo_end", SCRIPT_FLOAT, &demoSystem.demo_end},
    {"bpm", SCRIPT_FLOAT, &demoSystem.bpm},
    {"beat_offset", SCRIPT_FLOAT, &demoSystem.beat_offset},
    {"gl_fullscreen", SCRIPT_INT, &glDriver.fullscreen},
    {"gl_panoramic", SCRIPT_INT, &glDriver.panoramic},
    {"gl_info", SCRIPT_INT, &glDriver.info},
    {"gl_extensions", SCRIPT_INT, &glDriver.extensions},
    {"gl_width", SCRIPT_INT, &glDriver.width},
    {"gl_height", SCRIPT_INT, &glDriver.height},
    {"gl_bpp", SCRIPT_INT, &glDriver.bpp},
    {"gl_zbuffer", SCRIPT_INT, &glDriver.zbuffer},
    {"gl_stencil", SCRIPT_INT, &glDriver.stencil},
    {"gl_rttWidth", SCRIPT_INT, &glDriver.rttWidth},
    {"gl_rttHeight", SCRIPT_INT, &glDriver.rttHeight},
};

enum SectionKeyword { KW_START, KW_END, KW_LAYER, KW_SYNC, KW_PARAM, KW_SPLINE, KW_STRING };

static const char *const scriptSectionCommand[] = {"start", "end",    "layer", "sync",
                                                   "param", "spline", "string"};

#define COUNT_OF(a) (int)(sizeof(a) / sizeof((a)[0]))

/* The line that last set each variable, for the author's messages. */
static int variableLine[COUNT_OF(scriptCommand)];

/* ---------------------------------------------------------------------------
 * Failure: the script file is closed first so that a hooked error (tests,
 * fuzzing) leaves no open file behind.
 * ------------------------------------------------------------------------- */

static FILE *scriptFile;

/* The collecting reader's sink (dkernel_readScript), null while a play
 * reads; and the section whose block the current line is in. */
static ScriptFaultSink faultSink;
static void *faultContext;
static const Section *faultSection;

[[noreturn]] __attribute__((format(printf, 1, 2))) static void script_fail(const char *format,
                                                                           ...) {
    /* A collecting reader catches the fault and reads on. */
    if (scriptFile && !faultSink) {
        fclose(scriptFile);
        scriptFile = NULL;
    }
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}

/* A value that does not convert: the demo plays with the old value, and the
 * author hears of it at its line, in the compilers' form. */
__attribute__((format(printf, 2, 3))) static void script_warning(int lineNumber, const char *format,
                                                                 ...) {
    char text[SCRIPT_FAULT_MAX];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!faultSink) {
        dkernel_warning("%s:%d: Warning: %s\n", demoSystem.scriptPath, lineNumber, text);
        return;
    }
    ScriptFault fault = {lineNumber, faultSection, true, ""};
    dkernel_escape(text, fault.message, sizeof fault.message);
    faultSink(faultContext, &fault);
}

/* ---------------------------------------------------------------------------
 * Suggestions for unknown names
 * ------------------------------------------------------------------------- */

#define SUGGEST_EDITS 2

/* Levenshtein distance; a name longer than a key can be is never near. */
static int edit_distance(const char *a, const char *b) {
    size_t m = strlen(a), n = strlen(b);
    if (m > SCRIPT_KEY_MAX || n > SCRIPT_KEY_MAX)
        return SUGGEST_EDITS + 1;
    int row[SCRIPT_KEY_MAX + 1];
    for (size_t j = 0; j <= n; j++)
        row[j] = (int)j;
    for (size_t i = 1; i <= m; i++) {
        int diagonal = row[0];
        row[0] = (int)i;
        for (size_t j = 1; j <= n; j++) {
            int above = row[j];
            int replace = diagonal + (a[i - 1] != b[j - 1]);
            int insert = row[j - 1] + 1, remove = above + 1;
            row[j] = std::min({replace, insert, remove});
            diagonal = above;
        }
    }
    return row[n];
}

static const char *variable_name(int i);
static const char *keyword_name(int i);
static const char *type_name(int i);

/* "; did you mean 'NAME'?" for the nearest of the table's names within
 * SUGGEST_EDITS edits (the first of equals), else "". Only the collecting
 * reader suggests: a play's message stays the one it always was. */
static const char *suggestion(const char *name, const char *(*nameAt)(int), int count) {
    static char text[SCRIPT_KEY_MAX + 32];
    int best = -1, bestEdits = SUGGEST_EDITS + 1;
    for (int i = 0; faultSink && i < count; i++) {
        int edits = edit_distance(name, nameAt(i));
        if (edits < bestEdits) {
            best = i;
            bestEdits = edits;
        }
    }
    if (best < 0)
        return "";
    snprintf(text, sizeof text, "; did you mean '%s'?", nameAt(best));
    return text;
}

static char *copy_string(const char *text) {
    size_t size = strlen(text) + 1;
    char *copy = (char *)malloc(size);
    if (!copy)
        script_fail("Script: out of memory");
    memcpy(copy, text, size);
    return copy;
}

/* ---------------------------------------------------------------------------
 * Splitting
 * ------------------------------------------------------------------------- */

static bool is_line_end(char c) {
    return c == '\0' || c == '\n' || c == '\r';
}

int getKeyValue(const char *line, char *key, char *value) {
    const char *p = line;
    int length = 0;
    while (!is_line_end(*p) && *p != ' ' && *p != '\t') {
        if (length < SCRIPT_KEY_MAX)
            key[length] = *p;
        length++;
        p++;
    }
    key[length < SCRIPT_KEY_MAX ? length : SCRIPT_KEY_MAX] = '\0';

    while (*p == ' ' || *p == '\t')
        p++;
    while (!is_line_end(*p))
        *value++ = *p++;
    *value = '\0';
    return length;
}

/* Reads the floats of a param line. With a line number (script reading), a
 * token that does not convert and a reading that stops at anything but the
 * line's end, a comment or a closing brace are reported: the values stay
 * as the lenient reading leaves them, but the author should know. */
static int read_floats(const char *text, float *out, int limit, int lineNumber) {
    const char *p = text;
    int count = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '{')
            p++;
        const char *token = p;
        while ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-')
            p++;
        size_t length = (size_t)(p - token);
        if (length == 0) {
            if (lineNumber > 0 && !is_line_end(*p) && *p != ';' && *p != '}')
                script_warning(lineNumber,
                               "param reading stopped at '%s', line %d; floats read: %d", p,
                               lineNumber, count);
            return count;
        }
        if (count == limit)
            script_fail("Script: too many floats in vector '%s'", text);

        char number[SCRIPT_LINE_MAX + 1];
        if (length > SCRIPT_LINE_MAX)
            length = SCRIPT_LINE_MAX;
        memcpy(number, token, length);
        number[length] = '\0';
        /* "-" converts to nothing and keeps the old value */
        if (sscanf(number, "%f", &out[count]) != 1 && lineNumber > 0)
            script_warning(lineNumber, "'%s' is not a number, line %d; the value stays %g", number,
                           lineNumber, (double)out[count]);
        count++;
    }
}

int getFloatVector(const char *text, float *out, int limit) {
    return read_floats(text, out, limit, 0);
}

/* ---------------------------------------------------------------------------
 * Command line
 * ------------------------------------------------------------------------- */

#define USAGE                                                                                      \
    "Usage: demoplayer [--start T] [--end T] [--at T] [--paused] [--watch] [--export FILE "        \
    "[--fps N] [--size WxH] [--lossless] [--samples N]] [--check [--list FILE]] [--] [script]\n"

/* A whole argument as a finite number, or a fatal usage message. */
static float argument_time(const char *option, const char *text) {
    char *end = NULL;
    float value = text ? strtof(text, &end) : 0.0f;
    if (!text || end == text || *end != '\0' || !isfinite(value))
        dkernel_error("Bad time '%s' for %s\n" USAGE, text ? text : "", option);
    return value;
}

/* --size WxH: both even (H.264 in yuv420p halves them) and within what a
 * picture may be, or a fatal usage message. */
static void argument_size(const char *text) {
    int side[2] = {0, 0};
    const char *at = text ? text : "";
    bool good = true;
    for (int i = 0; i < 2 && good; i++) {
        if (!isdigit((unsigned char)*at))
            good = false;
        for (; good && isdigit((unsigned char)*at); at++)
            if ((side[i] = side[i] * 10 + (*at - '0')) > PICTURE_MAX_SIDE)
                good = false;
        if (good && *at != (i == 0 ? 'x' : '\0'))
            good = false;
        at++;
    }
    if (!good || side[0] <= 0 || side[1] <= 0 || side[0] % 2 || side[1] % 2)
        dkernel_error("Bad size '%s' for --size: WxH, both even, from 2 to %d pixels\n" USAGE,
                      text ? text : "", PICTURE_MAX_SIDE);
    demoSystem.exportWidth = side[0];
    demoSystem.exportHeight = side[1];
}

void dkernel_getArguments(int argc, char **argv) {
    demoSystem.argc = argc;
    demoSystem.argv = argv;
    demoSystem.startGiven = demoSystem.endGiven = demoSystem.atGiven = 0;
    demoSystem.exportPath = NULL;
    demoSystem.exportFps = 0.0;
    demoSystem.exportWidth = demoSystem.exportHeight = 0;
    demoSystem.exportLossless = 0;
    demoSystem.exportSamples = 0;
    demoSystem.checkGiven = demoSystem.pausedGiven = demoSystem.watchGiven = 0;
    demoSystem.listPath = NULL;

    int i = 1;
    while (i < argc) {
        const char *arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            i++;
            break;
        }
        if (arg[0] != '-' || arg[1] == '\0')
            break; /* the script; a lone "-" is a name too */
        const char *value = i + 1 < argc ? argv[i + 1] : NULL;
        /* the switches, without a value */
        uint8_t *flag = strcmp(arg, "--check") == 0      ? &demoSystem.checkGiven
                        : strcmp(arg, "--paused") == 0   ? &demoSystem.pausedGiven
                        : strcmp(arg, "--watch") == 0    ? &demoSystem.watchGiven
                        : strcmp(arg, "--lossless") == 0 ? &demoSystem.exportLossless
                                                         : NULL;
        if (flag) {
            *flag = 1;
            i++;
            continue;
        }
        if (strcmp(arg, "--list") == 0) {
            if (!value || !*value)
                dkernel_error("A file name is needed after --list\n" USAGE);
            demoSystem.listPath = value;
        } else if (strcmp(arg, "--start") == 0) {
            demoSystem.startArg = argument_time(arg, value);
            demoSystem.startGiven = 1;
        } else if (strcmp(arg, "--end") == 0) {
            demoSystem.endArg = argument_time(arg, value);
            demoSystem.endGiven = 1;
        } else if (strcmp(arg, "--at") == 0) {
            demoSystem.atArg = argument_time(arg, value);
            demoSystem.atGiven = 1;
        } else if (strcmp(arg, "--export") == 0) {
            if (!value || !*value)
                dkernel_error("A file name is needed after --export\n" USAGE);
            demoSystem.exportPath = value;
        } else if (strcmp(arg, "--fps") == 0) {
            float fps = argument_time(arg, value);
            if (!(fps > 0.0f && fps <= EXPORT_FPS_MAX))
                dkernel_error(
                    "Bad rate '%s' for --fps: above 0 and at most %g frames a second\n" USAGE,
                    value, EXPORT_FPS_MAX);
            demoSystem.exportFps = fps;
        } else if (strcmp(arg, "--size") == 0) {
            argument_size(value);
        } else if (strcmp(arg, "--samples") == 0) {
            if (!value || (strcmp(value, "1") && strcmp(value, "2") && strcmp(value, "4") &&
                           strcmp(value, "8")))
                dkernel_error("Bad count '%s' for --samples: 1, 2, 4 or 8\n" USAGE,
                              value ? value : "");
            demoSystem.exportSamples = atoi(value);
        } else {
            dkernel_error("Unknown option '%s'\n" USAGE, arg);
        }
        i += 2;
    }
    demoSystem.scriptPath = i < argc ? argv[i] : "data/script.txt";
    if (demoSystem.exportFps > 0.0 && !demoSystem.exportPath)
        dkernel_error("--fps is for --export\n" USAGE);
    const char *exportOnly = demoSystem.exportWidth      ? "size"
                             : demoSystem.exportLossless ? "lossless"
                             : demoSystem.exportSamples  ? "samples"
                                                         : NULL;
    if (exportOnly && !demoSystem.exportPath)
        dkernel_error("--%s is for --export\n" USAGE, exportOnly);
    /* FFV1 and FLAC go in Matroska; another container would be a guess. */
    if (demoSystem.exportLossless && demoSystem.exportPath) {
        const char *dot = strrchr(demoSystem.exportPath, '.');
        if (!dot || strchr(dot, '/') || strcasecmp(dot, ".mkv") != 0)
            dkernel_error("--lossless writes a Matroska file: name it .mkv, not '%s'\n" USAGE,
                          demoSystem.exportPath);
    }
    if (demoSystem.listPath && !demoSystem.checkGiven)
        dkernel_error("--list is for --check\n" USAGE);
    /* An export runs by itself from start to end: nothing to watch or hold. */
    if (demoSystem.exportPath && (demoSystem.watchGiven || demoSystem.pausedGiven))
        dkernel_error("--%s does not go with --export\n" USAGE,
                      demoSystem.watchGiven ? "watch" : "paused");
    if (demoSystem.checkGiven && demoSystem.exportPath)
        dkernel_error("--check does not go with --export\n" USAGE);
}

/* ---------------------------------------------------------------------------
 * Lines
 * ------------------------------------------------------------------------- */

static void set_defaults(void) {
    demoSystem.demo_name = "Dravek";
    demoSystem.fps = 0;
    demoSystem.timing = 0;
    demoSystem.debug = 0;
    demoSystem.record = 0;
    demoSystem.record_fps = 25.0f;
    demoSystem.loop = 0;
    demoSystem.sound = 1;
    demoSystem.bench = 0;
    demoSystem.demo_start = 0.0f;
    demoSystem.demo_end = 0.0f;
    demoSystem.bpm = 0.0f;
    demoSystem.beat_offset = 0.0f;
    memset(variableLine, 0, sizeof variableLine);
}

/* Returns the new section, or NULL for [EOF]. */
static Section *read_header(const char *line, int lineNumber, Section *last) {
    const char *p = line + 1;
    while (*p == ' ' || *p == '\t')
        p++;
    const char *word = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        p++;
    int length = (int)(p - word);
    if (length > 0)
        length--; /* the closing bracket, or whatever stands in its place */
    if (length > SCRIPT_KEY_MAX)
        script_fail("Script: section name longer than %d characters, line %d", SCRIPT_KEY_MAX,
                    lineNumber);

    char name[SCRIPT_KEY_MAX + 1];
    memcpy(name, word, (size_t)length);
    name[length] = '\0';
    if (strcmp(name, "EOF") == 0)
        return NULL;

    /* Nothing is linked before the header is known good: a collecting
     * reader goes on with the list as it was. */
    int type = getSectionByName(name);
    if (type < 0)
        script_fail("Script: unknown section '%s', line %d%s", name, lineNumber,
                    suggestion(name, type_name, sectionTypeCount));
    Section *section = (Section *)calloc(1, sizeof(Section));
    if (!section)
        script_fail("Script: out of memory");
    if (last)
        last->next = section;
    else
        demoSystem.sectionList = section;

    section->line = lineNumber;
    section->type = type;
    return section;
}

/* The reading rules leave a value without a number as it was; the author
 * hears about it, the demo plays as before. */
static void read_int(const char *key, const char *value, int32_t *target, int lineNumber) {
    if (sscanf(value, "%d", target) != 1)
        script_warning(lineNumber, "no number in '%s' for %s, line %d; the value stays %d", value,
                       key, lineNumber, (int)*target);
}

static void read_float(const char *key, const char *value, float *target, int lineNumber) {
    if (sscanf(value, "%f", target) != 1)
        script_warning(lineNumber, "no number in '%s' for %s, line %d; the value stays %g", value,
                       key, lineNumber, (double)*target);
}

/* Copies made for string variables, so that a repeated line frees the one
 * it replaces. */
static char *variableCopy[COUNT_OF(scriptCommand)];

int dkernel_variableLine(const char *name) {
    for (int i = 0; i < COUNT_OF(scriptCommand); i++)
        if (strcmp(scriptCommand[i].name, name) == 0)
            return variableLine[i];
    return 0;
}

static void read_variable(const char *key, const char *value, int lineNumber) {
    for (int i = 0; i < COUNT_OF(scriptCommand); i++) {
        const ScriptCommand *command = &scriptCommand[i];
        if (strcmp(command->name, key) != 0)
            continue;
        variableLine[i] = lineNumber;
        switch (command->type) {
        case SCRIPT_INT:
            read_int(key, value, (int32_t *)command->target, lineNumber);
            break;
        case SCRIPT_FLOAT: {
            float number = *(float *)command->target;
            read_float(key, value, &number, lineNumber);
            /* The played range bounds every clock comparison: NaN or an
             * infinity there plays nothing or never ends. */
            if ((command->target == &demoSystem.demo_start ||
                 command->target == &demoSystem.demo_end ||
                 command->target == &demoSystem.beat_offset) &&
                !isfinite(number))
                script_fail("Script: %s must be a finite number, line %d", key, lineNumber);
            /* The bar grid divides by it; 0 turns the grid off. */
            if (command->target == &demoSystem.bpm && !(isfinite(number) && number >= 0.0f))
                script_fail("Script: bpm must be a finite number of 0 or more, line %d",
                            lineNumber);
            *(float *)command->target = number;
            break;
        }
        case SCRIPT_STRING: {
            char *copy = copy_string(value);
            free(variableCopy[i]);
            variableCopy[i] = copy;
            *(const char **)command->target = copy;
            break;
        }
        }
        return;
    }
    script_fail("Script: unknown variable '%s', line %d%s", key, lineNumber,
                suggestion(key, variable_name, COUNT_OF(scriptCommand)));
}

static void read_section_variable(Section *s, const char *key, const char *value, int lineNumber) {
    int keyword = -1;
    for (int i = 0; i < COUNT_OF(scriptSectionCommand); i++)
        if (strcmp(scriptSectionCommand[i], key) == 0)
            keyword = i;

    /* A refused time is not stored: a collecting reader goes on without it. */
    float time;
    switch (keyword) {
    case KW_START:
        time = s->start;
        read_float(key, value, &time, lineNumber);
        if (time < 0.0f || isnan(time))
            script_fail("Script: invalid section start, line %d", lineNumber);
        s->start = time;
        s->startLine = lineNumber;
        break;
    case KW_END:
        time = s->end;
        read_float(key, value, &time, lineNumber);
        if (!(time - s->start > 0.0f)) /* NaN fails too */
            script_fail("Script: invalid section duration, line %d", lineNumber);
        s->end = time;
        s->endLine = lineNumber;
        s->duration = s->end - s->start;
        break;
    case KW_LAYER:
        read_int(key, value, &s->layer, lineNumber);
        break;
    case KW_SYNC:
        if (s->syncCount == SECTION_MAX_SYNCS)
            script_fail("Script: too many syncs (limited to %d), line %d", SECTION_MAX_SYNCS,
                        lineNumber);
        read_float(key, value, &s->syncs[s->syncCount], lineNumber);
        s->syncCount++;
        break;
    case KW_PARAM:
        if (s->paramCount == SECTION_MAX_PARAMS)
            script_fail("Script: too many params (limited to %d), line %d", SECTION_MAX_PARAMS,
                        lineNumber);
        s->paramCount += read_floats(value, s->params + s->paramCount,
                                     SECTION_MAX_PARAMS - s->paramCount, lineNumber);
        break;
    case KW_SPLINE: {
        if (s->splineCount == SECTION_MAX_SPLINES)
            script_fail("Script: too many splines (limited to %d), line %d", SECTION_MAX_SPLINES,
                        lineNumber);
        char file[SCRIPT_LINE_MAX + 1];
        float duration;
        int read = sscanf(value, "%255s %f", file, &duration);
        if (read < 1)
            script_fail("Script: spline without a file name, line %d", lineNumber);
        if (read < 2)
            duration = s->duration;
        /* Key times are spread over the duration; NaN or infinity poisons them all. */
        if (!isfinite(duration))
            script_fail("Script: invalid spline duration, line %d", lineNumber);
        s->splineFiles[s->splineCount] = copy_string(file);
        s->splineDurations[s->splineCount] = duration;
        s->splineCount++;
        break;
    }
    case KW_STRING:
        if (s->stringCount == SECTION_MAX_STRINGS)
            script_fail("Script: too many strings (limited to %d), line %d", SECTION_MAX_STRINGS,
                        lineNumber);
        s->strings[s->stringCount++] = copy_string(value);
        break;
    default:
        script_fail("Script: unknown section variable '%s', line %d%s", key, lineNumber,
                    suggestion(key, keyword_name, COUNT_OF(scriptSectionCommand)));
    }
}

static const char *variable_name(int i) {
    return scriptCommand[i].name;
}

static const char *keyword_name(int i) {
    return scriptSectionCommand[i];
}

static const char *type_name(int i) {
    return sectionFunction[i].name;
}

/* ---------------------------------------------------------------------------
 * Recording checks
 * ------------------------------------------------------------------------- */

/* Whether adding `step` moves the clock at every time up to `time` in size:
 * the sum rounds to the nearest float, so the step must exceed half the
 * spacing of floats there (a tie rounds to even and may stay put). */
static bool clock_advances(float time, float step) {
    float size = fabsf(time);
    float spacing = nextafterf(size, INFINITY) - size; /* NaN at infinity */
    return step * 2.0f > spacing;
}

/* The recording clock runs from demo_start until it passes the last end in
 * the played range (or demo_end, if sooner). A float step shrinks against
 * the time it is added to, and the largest magnitudes lie at the two ends,
 * so if the step still counts there it counts everywhere between: otherwise
 * the clock would stand still and write frames until the disk is full. */
static void check_recording(void) {
    float step = 1.0f / demoSystem.record_fps;
    bool any = false;
    float last = 0.0f;
    for (const Section *s = demoSystem.sectionList; s; s = s->next) {
        if (!dkernel_inPlayedRange(s))
            continue;
        last = any && last > s->end ? last : s->end;
        any = true;
    }
    if (!any)
        return; /* the first frame ends the demo */
    if (demoSystem.demo_end > 0.0f && demoSystem.demo_end < last)
        last = demoSystem.demo_end;
    float from = demoSystem.demo_start;
    float worst = fabsf(last) > fabsf(from) ? last : from;
    if (last >= from && !clock_advances(worst, step))
        dkernel_error("Script: the recording clock cannot advance past %.0f s in steps of 1/%g s",
                      (double)worst, (double)demoSystem.record_fps);
}

/* Frames go into an existing folder; without one nothing is written. */
static void check_videoFolder(void) {
    struct stat info;
    if (stat("video", &info) != 0 || !S_ISDIR(info.st_mode))
        dkernel_warning("Warning: record 1 without a video/ folder: no frame is written\n");
}

/* The reader's place in the file. */
struct ScriptReader {
    char line[SCRIPT_LINE_MAX + 1];
    int lineNumber;
    Section *last; /* the section made last: the lines that follow are its */
    bool skipping; /* the block of a header that made no section */
    bool ended;    /* [EOF] */
};

static void read_line(void *context) {
    ScriptReader *r = (ScriptReader *)context;
    switch (r->line[0]) {
    case ';':
    case '\n':
    case '\r':
        return;
    case '[': {
        faultSection = NULL;
        r->skipping = true; /* until the header has made its section */
        Section *section = read_header(r->line, r->lineNumber, r->last);
        if (!section) {
            r->ended = true;
            return;
        }
        r->last = section;
        r->skipping = false;
        return;
    }
    default:
        break;
    }
    if (r->skipping)
        return;
    faultSection = r->last;

    char key[SCRIPT_KEY_MAX + 1];
    char value[SCRIPT_LINE_MAX + 1];
    if (getKeyValue(r->line, key, value) > SCRIPT_KEY_MAX)
        script_fail("Script: key longer than %d characters, line %d", SCRIPT_KEY_MAX,
                    r->lineNumber);
    if (r->last)
        read_section_variable(r->last, key, value, r->lineNumber);
    else
        read_variable(key, value, r->lineNumber);
}

/* A play runs `step` as it is; a collecting reader runs it caught and hands
 * a fault to the sink with the fault's line and section. */
static void run_step(void (*step)(void *), void *context) {
    if (!faultSink) {
        step(context);
        return;
    }
    ScriptFault fault = {0, NULL, false, ""};
    if (dkernel_try(step, context, fault.message, sizeof fault.message))
        return;
    size_t length = strlen(fault.message);
    while (length > 0 && fault.message[length - 1] == '\n')
        fault.message[--length] = '\0';
    fault.line = dkernel_faultPlace.line;
    fault.section = faultSection;
    faultSink(faultContext, &fault);
}

static void open_script(void *) {
    scriptFile = demoSystem.scriptPath ? file_open(demoSystem.scriptPath) : NULL;
    /* A folder, a FIFO or a device is there but holds no script to read. */
    if (!scriptFile && demoSystem.scriptPath && errno == EINVAL)
        dkernel_error("Script: read error, line 1");
    if (!scriptFile)
        dkernel_error("Script not found");
}

/* Reads what is left of a line that filled `line` (SCRIPT_LINE_MAX
 * characters) up to its end; true when nothing but its line feed (or
 * carriage return and line feed) was left, so the line was not too long. */
static bool finish_line(const char *line, FILE *file) {
    if (strchr(line, '\n'))
        return true;
    int c = fgetc(file);
    if (c == '\r') {
        int next = fgetc(file);
        if (next == '\n' || next == EOF)
            return true;
        c = next;
    }
    if (c == '\n' || c == EOF)
        return true;
    while (c != '\n' && c != EOF)
        c = fgetc(file);
    return false;
}

static void fail_longLine(void *context) {
    script_fail("Script: line too long (limited to %d characters), line %d", SCRIPT_LINE_MAX,
                ((ScriptReader *)context)->lineNumber);
}

/* A directory opens but cannot be read; it must not pass for an empty script. */
static void fail_read(void *context) {
    script_fail("Script: read error, line %d", ((ScriptReader *)context)->lineNumber + 1);
}

/* The recording clock adds 1/record_fps each frame: a step of zero or less
 * never ends the demo, and steps too small to add soon stall the clock. */
static void check_globals(void *) {
    dkernel_faultPlace.line = dkernel_variableLine("record_fps");
    if (!dkernel_faultPlace.line)
        dkernel_faultPlace.line = dkernel_variableLine("record");
    if (demoSystem.record && !(demoSystem.record_fps > 0.0f && demoSystem.record_fps <= 1000.0f))
        dkernel_error("Script: record_fps must be above 0 and at most 1000 when recording");
    if (demoSystem.record) {
        check_recording();
        check_videoFolder();
    }
}

static bool read_script(void) {
    dkernel_faultPlace.line = 0;
    faultSection = NULL;
    run_step(open_script, NULL);
    if (!scriptFile)
        return false;

    set_defaults();
    gldrv_create();

    ScriptReader reader = {};
    while (!reader.ended && fgets(reader.line, sizeof reader.line, scriptFile)) {
        reader.lineNumber++;
        dkernel_faultPlace.line = reader.lineNumber;
        /* A line is one line of the file whatever its length; a comment stays
         * a comment to its end, any other line must fit. */
        if (!finish_line(reader.line, scriptFile) && reader.line[0] != ';') {
            faultSection = reader.last;
            run_step(fail_longLine, &reader);
            continue;
        }
        run_step(read_line, &reader);
    }
    if (!reader.ended && ferror(scriptFile)) {
        dkernel_faultPlace.line = reader.lineNumber + 1;
        faultSection = NULL;
        run_step(fail_read, &reader);
    }
    if (scriptFile)
        fclose(scriptFile);
    scriptFile = NULL;
    dkernel_faultPlace.line = 0;
    faultSection = NULL;

    if (demoSystem.startGiven)
        demoSystem.demo_start = demoSystem.startArg;
    if (demoSystem.endGiven)
        demoSystem.demo_end = demoSystem.endArg;
    /* --size: the frame is drawn at the video's size, in a window just that
     * large (the render area lies in the window's frame buffer). */
    if (demoSystem.exportPath && demoSystem.exportWidth) {
        glDriver.rttWidth = glDriver.width = demoSystem.exportWidth;
        glDriver.rttHeight = glDriver.height = demoSystem.exportHeight;
    }
    if (demoSystem.exportPath)
        glDriver.samples = demoSystem.exportSamples;

    run_step(check_globals, NULL);
    dkernel_faultPlace.line = 0;
    return true;
}

void dkernel_loadScript(void) {
    read_script();
}

bool dkernel_readScript(ScriptFaultSink sink, void *context) {
    faultSink = sink;
    faultContext = context;
    bool opened = read_script();
    faultSink = NULL;
    faultContext = NULL;
    return opened;
}

struct ScriptState {
    const char *demo_name;
    int32_t fps, timing, debug, record;
    float record_fps;
    int32_t compress_tga, loop, sound, bench;
    float demo_start, demo_end;
    float bpm, beat_offset;
    GlDriver driver;
    Section *sectionList;
    int variableLine[COUNT_OF(scriptCommand)];
    char *variableCopy[COUNT_OF(scriptCommand)];
};

ScriptState *dkernel_newScriptState(void) {
    ScriptState *state = new ScriptState();
    state->demo_name = "Dravek";
    state->record_fps = 25.0f;
    state->sound = 1;
    return state;
}

template <typename T> static void exchange(T &a, T &b) {
    T kept = a;
    a = b;
    b = kept;
}

void dkernel_swapScript(ScriptState *state) {
    DemoSystem &d = demoSystem;
    exchange(d.demo_name, state->demo_name);
    exchange(d.fps, state->fps);
    exchange(d.timing, state->timing);
    exchange(d.debug, state->debug);
    exchange(d.record, state->record);
    exchange(d.record_fps, state->record_fps);
    exchange(d.compress_tga, state->compress_tga);
    exchange(d.loop, state->loop);
    exchange(d.sound, state->sound);
    exchange(d.bench, state->bench);
    exchange(d.demo_start, state->demo_start);
    exchange(d.demo_end, state->demo_end);
    exchange(d.bpm, state->bpm);
    exchange(d.beat_offset, state->beat_offset);
    exchange(glDriver, state->driver);
    exchange(d.sectionList, state->sectionList);
    for (int i = 0; i < COUNT_OF(scriptCommand); i++) {
        exchange(variableLine[i], state->variableLine[i]);
        exchange(variableCopy[i], state->variableCopy[i]);
    }
}

void dkernel_freeScriptState(ScriptState *state) {
    if (!state)
        return;
    dkernel_swapScript(state);
    Section *ready = demoSystem.readyQueue, *running = demoSystem.runQueue;
    dkernel_freeScript(); /* empties the queues, which are the other script's */
    demoSystem.readyQueue = ready;
    demoSystem.runQueue = running;
    for (int i = 0; i < COUNT_OF(scriptCommand); i++) {
        free(variableCopy[i]);
        variableCopy[i] = NULL;
    }
    dkernel_swapScript(state);
    delete state;
}

Section **dkernel_scriptSections(ScriptState *state) {
    return &state->sectionList;
}

void dkernel_freeSection(Section *s) {
    for (int i = 0; i < s->stringCount; i++)
        free(s->strings[i]);
    for (int i = 0; i < s->splineCount; i++) {
        free(s->splineFiles[i]);
        motion_free(s->splines[i]);
    }
    free(s);
}

void dkernel_freeScript(void) {
    Section *s = demoSystem.sectionList;
    while (s) {
        Section *next = s->next;
        dkernel_freeSection(s);
        s = next;
    }
    demoSystem.sectionList = NULL;
    demoSystem.readyQueue = NULL;
    demoSystem.runQueue = NULL;
}
