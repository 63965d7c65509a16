/*
 * demo.h - the demo's shared records and the script reader.
 *
 * `demoSystem` holds the command line, the script's global variables, the
 * section list and both queue heads, the loading counters, the clock, the key
 * table and the frame's camera. Every section block of the script becomes one
 * `Section` record that lives until the process ends.
 */
#ifndef DEMO_KERNEL_DEMO_H
#define DEMO_KERNEL_DEMO_H

#include "base/error.h"

#include <stdint.h>

struct Camera;
struct Motion;

#define SECTION_MAX_SYNCS 64
#define SECTION_MAX_PARAMS 64
#define SECTION_MAX_STRINGS 64
#define SECTION_MAX_SPLINES 64

#define SCRIPT_LINE_MAX 255 /* characters read at a time */
#define SCRIPT_KEY_MAX 63   /* characters of a key or a header word */
#define DEMO_KEY_COUNT 256  /* entries of the key table */
#define EXPORT_FPS_MAX 1000.0

struct Section {
    int32_t type;
    float start;
    float end;
    float duration;
    int32_t layer;
    Section *next;
    Section *readyNext, *readyPrev;
    Section *runNext, *runPrev;
    float localTime;
    int32_t syncCount;
    float syncs[SECTION_MAX_SYNCS];
    int32_t paramCount;
    float params[SECTION_MAX_PARAMS];
    int32_t stringCount;
    char *strings[SECTION_MAX_STRINGS];
    int32_t splineCount;
    char *splineFiles[SECTION_MAX_SPLINES];
    Motion *splines[SECTION_MAX_SPLINES];
    float splineDurations[SECTION_MAX_SPLINES];
    void *privateData;
    int32_t line;   /* the line of its [type] header, for the author's messages */
    uint8_t loaded; /* its load ran through: a reload may keep it as it is */
    /* the lines of its start and end keys, or 0, for the check's warnings */
    int32_t startLine, endLine;
};

struct DemoSystem {
    int32_t argc;
    char **argv;
    const char *scriptPath;

    /* script variables */
    const char *demo_name;
    int32_t fps;
    int32_t timing;
    int32_t debug;
    int32_t record;
    float record_fps;
    int32_t compress_tga;
    int32_t loop;
    int32_t sound;
    int32_t bench;
    float demo_start;
    float demo_end;
    float bpm;         /* beats a minute for the bar grid; 0: no grid */
    float beat_offset; /* the time of the first beat, which starts bar 1 */

    Section *sectionList;
    Section *readyQueue;
    Section *runQueue;

    int32_t loadTypeCount;
    int32_t loadSectionCount;
    int32_t loadDone;

    /* clock */
    float runTime;
    float startTime;
    uint32_t frameCount;
    uint32_t fpsFrames;
    float frameTime;
    float fpsTime;
    float fpsRate;

    int32_t keys[DEMO_KEY_COUNT];
    uint8_t exitDemo;
    Camera *camera;

    /* command line: overrides of demo_start and demo_end for this run, and
     * the time to go on from after loading (--at, which a reload uses) */
    uint8_t startGiven, endGiven, atGiven;
    float startArg, endArg, atArg;
    const char *exportPath; /* --export: the video file, or null */
    double exportFps;       /* --fps, or 0 for record_fps; at most EXPORT_FPS_MAX */
    int32_t exportWidth, exportHeight; /* --size: the video's size, or 0 for the script's */
    uint8_t exportLossless;            /* --lossless: FFV1 and FLAC in Matroska */
    int32_t exportSamples;             /* --samples: 1, 2, 4 or 8, or 0 for none asked */
    uint8_t checkGiven;     /* --check: check the script, play nothing */
    const char *listPath;   /* --list: where the check lists the files read */
    uint8_t pausedGiven;    /* --paused: start paused on the first frame */
    uint8_t watchGiven;     /* --watch: reload when the script's files change */

    /* transport */
    uint8_t paused;    /* picture and music held; the last frame is shown again */
    uint8_t seeking;   /* a seek is starting sections: music past its end is silent */
    uint8_t seekFrame; /* a seek while paused: draw the new time's frame once */
};

extern DemoSystem demoSystem;

/* Where a fault arises, for the author: the section whose callback runs
 * (the scheduler sets it around every callback), else a line of the script
 * (the reader and the script-level checks set it), else nothing. A play
 * stopped in a section says which one before the message. */
struct FaultPlace {
    const Section *section;
    int line;
};
extern FaultPlace dkernel_faultPlace;

/* `FILE:LINE: in [type], start S s:` on standard error when a section's
 * callback raised the fault: the line an editor jumps to, before the message. */
void dkernel_printFaultPlace(void);

/* Reads the options and the script path (the usage line in script.cpp); a
 * bad option or number stops with the usage line and status 255. */
void dkernel_getArguments(int argc, char **argv);
void dkernel_loadScript(void);

#define SCRIPT_FAULT_MAX 1024 /* bytes of a fault's message, with its end */

/* A fault the reader went on after, or a value that did not convert. */
struct ScriptFault {
    int line;               /* 0: the script as a whole (not found, unreadable) */
    const Section *section; /* the section whose block holds the line, or NULL */
    bool warning;           /* a value left as it was: the demo would play */
    /* the message a play prints, escaped, without its last line feed; a
     * warning's without "Warning: " */
    char message[SCRIPT_FAULT_MAX];
};
typedef void (*ScriptFaultSink)(void *context, const ScriptFault *fault);

/* Reads the script as dkernel_loadScript does, but hands every fault and
 * warning to `sink` in the order met and goes on: at the next line, or at the
 * next header after a bad header (its block is skipped, no section is made).
 * An unknown name near a known one gets "; did you mean 'NAME'?". A value
 * that a fault refused is not stored. Returns false when the script could not
 * be opened (nothing was read). Nothing of the collecting stays set after. */
bool dkernel_readScript(ScriptFaultSink sink, void *context);

/* Frees every section the reader made, with its strings, spline names and
 * loaded splines, and empties the queues: for programs that read script
 * after script. The reader's copy of demo_name stays its own. */
void dkernel_freeScript(void);

/* A script as read: its variables (the window's settings too), the lines
 * that set them and its sections. A reload reads the new script while the
 * old one is kept aside in one of these, and puts back whichever loses. */
struct ScriptState;
ScriptState *dkernel_newScriptState(void);
/* Exchanges the script in demoSystem (and the window's settings) with
 * `state`'s. A new state holds no script: nothing is read there yet. */
void dkernel_swapScript(ScriptState *state);
/* The head of the section list `state` holds. */
Section **dkernel_scriptSections(ScriptState *state);
/* Frees one section the reader made, with its strings, spline names and
 * loaded splines (not what its load made). */
void dkernel_freeSection(Section *section);
/* Frees the script `state` holds (its sections and their strings; what
 * their loads made must be released before) and the state. */
void dkernel_freeScriptState(ScriptState *state);

/* Splits a key-value line. `key` must hold SCRIPT_KEY_MAX + 1 characters and
 * receives at most SCRIPT_KEY_MAX of them; `value` must hold the whole line.
 * Returns the full length of the key, so a caller can refuse a longer one. */
int getKeyValue(const char *line, char *key, char *value);

/* The script line that last set the global variable `name`, or 0. */
int dkernel_variableLine(const char *name);

/* Reads up to `limit` floats from `text` into `out`; returns how many. */
int getFloatVector(const char *text, float *out, int limit);

/* Index of a section type in the registry, or -1. */
int getSectionByName(const char *name);

#endif
