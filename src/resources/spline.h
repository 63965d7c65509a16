/*
 * spline.h - spline motion files.
 *
 * A spline file is a list of keys of up to 16 channels. The kernel loads each
 * file once, spreads the keys evenly over the duration the script gives, and
 * section types evaluate every channel at a time with MotionCalcStep.
 */
#ifndef DEMO_RESOURCES_SPLINE_H
#define DEMO_RESOURCES_SPLINE_H

#include <stdio.h>

#define MOTION_MAX_CHANNELS 16
#define MOTION_LINE_MAX 255 /* characters of a key line, line end excluded */
/* A key a frame at 60 frames a second for 27 minutes; 8.4 MB of keys. A
 * file of short lines could otherwise ask for gigabytes. */
#define MOTION_MAX_KEYS 100000

struct MotionKey {
    float values[MOTION_MAX_CHANNELS];
    float tension;
    float continuity;
    float bias;
    int linear;
    float time;
};

struct Motion {
    MotionKey *keys;
    int keyCount;
    float duration;
    int channels;
};

/* Reads a spline file; the key times are left for the caller to set. */
Motion *motion_load(const char *path);
/* A copy of the file's keys for one section, which sets their times; the
 * file is read once while it keeps its stamp (resources/cache.h). */
Motion *motion_loadCopy(const char *path);

/* The same from an open file, which it closes, also on a fatal error; `name`
 * is the path used in messages. Fuzzers feed it memory through fmemopen. */
Motion *motion_read(FILE *file, const char *name);

/* The demo keeps its motions for the whole run; tests and fuzzers free them. */
void motion_free(Motion *motion);

/* Writes the value of every channel at `time` into `out` (room for 16); the
 * floats past `channels` are left untouched. */
void MotionCalcStep(const Motion *motion, float *out, float time);

#endif
