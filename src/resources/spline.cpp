/*
 * spline.cpp - spline motion files and their evaluation.
 *
 * A file is read once at load time into a Motion: one key per line, every
 * key with the same number of channels. Each channel then follows a
 * Kochanek-Bartels curve through the keys (Catmull-Rom for file keys, whose
 * tension, continuity and bias are 0), evaluated as one cubic Hermite segment
 * between the two keys around the asked time. Evaluation allocates nothing.
 */
#include "resources/spline.h"

#include "base/error.h"
#include "resources/cache.h"
#include "resources/file.h"

#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

/* ---------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------- */

struct SplineReader {
    FILE *file;
    const char *name;
    Motion *motion;
    int capacity; /* keys allocated */
};

/* Closes and frees what the reader holds first, so that a hooked error (tests,
 * fuzzing) leaves nothing open behind. */
[[noreturn]] __attribute__((format(printf, 2, 3))) static void
spline_fail(SplineReader *reader, const char *format, ...) {
    fclose(reader->file);
    motion_free(reader->motion);
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}

/* Reads one line without its line feed into `line`, which holds
 * MOTION_LINE_MAX + 2 characters (a carriage return may follow the longest
 * line). Returns the length, or -1 at the end of the file. A NUL byte stays in
 * and ends the line for the tokenizer. */
static int spline_readLine(SplineReader *reader, char *line) {
    int length = 0;
    int c;
    while ((c = getc(reader->file)) != EOF && c != '\n') {
        if (length == MOTION_LINE_MAX + 1)
            spline_fail(reader, "Spline: line longer than %d characters in '%s'", MOTION_LINE_MAX,
                        reader->name);
        line[length++] = (char)c;
    }
    if (ferror(reader->file))
        spline_fail(reader, "Spline: error loading '%s'", reader->name);
    if (length == MOTION_LINE_MAX + 1 && line[MOTION_LINE_MAX] != '\r')
        spline_fail(reader, "Spline: line longer than %d characters in '%s'", MOTION_LINE_MAX,
                    reader->name);
    line[length] = '\0';
    return c == EOF && length == 0 ? -1 : length;
}

static bool spline_isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '{';
}

/* Where a line stops when no token follows the separators. */
static bool spline_isStop(char c) {
    return c == '\0' || c == '\r' || c == '\n' || c == '}';
}

/* An opening brace inside a token belongs to it. */
static bool spline_endsToken(char c) {
    return c == ' ' || c == '\t' || c == ',' || spline_isStop(c);
}

static MotionKey *spline_newKey(SplineReader *reader) {
    Motion *motion = reader->motion;
    if (motion->keyCount == MOTION_MAX_KEYS)
        spline_fail(reader, "Spline: too many keys (limited to %d) in '%s'", MOTION_MAX_KEYS,
                    reader->name);
    if (motion->keyCount == reader->capacity) {
        int capacity = reader->capacity ? reader->capacity * 2 : 8;
        MotionKey *keys = (MotionKey *)realloc(motion->keys, (size_t)capacity * sizeof(MotionKey));
        if (!keys)
            spline_fail(reader, "Spline: out of memory in '%s'", reader->name);
        motion->keys = keys;
        reader->capacity = capacity;
    }
    MotionKey *key = &motion->keys[motion->keyCount];
    memset(key, 0, sizeof *key); /* no tension, continuity, bias or linear mark */
    return key;
}

/* Reads the values of one key line; returns how many. */
static int spline_readValues(SplineReader *reader, const char *line, MotionKey *key) {
    const char *p = line;
    int count = 0;
    for (;;) {
        while (spline_isSeparator(*p))
            p++;
        if (spline_isStop(*p))
            return count;
        const char *token = p;
        while (!spline_endsToken(*p))
            p++;
        if (count == MOTION_MAX_CHANNELS)
            spline_fail(reader, "Spline: too many channels (limited to %d) in '%s'",
                        MOTION_MAX_CHANNELS, reader->name);

        char number[MOTION_LINE_MAX + 2];
        size_t length = (size_t)(p - token);
        memcpy(number, token, length);
        number[length] = '\0';
        /* The whole token must be a finite number: a partial or failed
         * conversion would leave a channel that nothing can trust. */
        char *end;
        float value = strtof(number, &end);
        if (end != number + length || !isfinite(value))
            spline_fail(reader, "Spline: incorrect value '%s' in '%s'", number, reader->name);
        key->values[count++] = value;
    }
}

Motion *motion_read(FILE *file, const char *name) {
    SplineReader reader = {file, name, NULL, 0};
    reader.motion = (Motion *)calloc(1, sizeof(Motion));
    if (!reader.motion)
        spline_fail(&reader, "Spline: out of memory in '%s'", name);
    Motion *motion = reader.motion;

    char line[MOTION_LINE_MAX + 2];
    int length;
    while ((length = spline_readLine(&reader, line)) >= 0) {
        if (length == 0 || line[0] == ';' || line[0] == '\r')
            continue; /* only the first character counts: " ;" is a key line */

        MotionKey *key = spline_newKey(&reader);
        int count = spline_readValues(&reader, line, key);
        if (motion->keyCount == 0) {
            if (count == 0)
                spline_fail(&reader, "Spline: incorrect format in '%s'", name);
            motion->channels = count;
        } else if (count != motion->channels) {
            spline_fail(&reader, "Spline: incorrect channel in '%s'", name);
        }
        motion->keyCount++;
    }

    /* Nothing could evaluate a motion without keys. */
    if (motion->keyCount == 0)
        spline_fail(&reader, "Spline: no keys in '%s'", name);
    fclose(file);
    return motion;
}

Motion *motion_load(const char *path) {
    FILE *file = file_open(path);
    if (!file)
        dkernel_error("Spline: error loading '%s'", path);
    return motion_read(file, path);
}

static void destroy_motion(void *motion) {
    motion_free((Motion *)motion);
}

Motion *motion_loadCopy(const char *path) {
    const Motion *kept = (const Motion *)cache_find("spline", path, 0);
    if (!kept) {
        FileStamp stamp = {};
        bool stamped = file_stamp(path, &stamp);
        Motion *read = motion_load(path);
        if (!stamped)
            return read;
        cache_put("spline", path, 0, stamp, read, destroy_motion);
        kept = read;
    }
    Motion *copy = (Motion *)malloc(sizeof(Motion));
    size_t bytes = (size_t)(kept->keyCount > 0 ? kept->keyCount : 1) * sizeof(MotionKey);
    MotionKey *keys = (MotionKey *)malloc(bytes);
    if (!copy || !keys) {
        free(copy);
        free(keys);
        dkernel_error("Spline: not enough memory for '%s'", path);
    }
    *copy = *kept;
    memcpy(keys, kept->keys, (size_t)kept->keyCount * sizeof(MotionKey));
    copy->keys = keys;
    return copy;
}

void motion_free(Motion *motion) {
    if (!motion)
        return;
    free(motion->keys);
    free(motion);
}

/* ---------------------------------------------------------------------------
 * Evaluation
 * ------------------------------------------------------------------------- */

static void spline_copyKey(const MotionKey *key, float *out, int channels) {
    for (int c = 0; c < channels; c++)
        out[c] = key->values[c];
}

void MotionCalcStep(const Motion *motion, float *out, float time) {
    if (!motion || motion->keyCount <= 0)
        return;
    const MotionKey *keys = motion->keys;
    int channels = motion->channels;
    if (channels < 0)
        channels = 0;
    if (channels > MOTION_MAX_CHANNELS)
        channels = MOTION_MAX_CHANNELS;
    int last = motion->keyCount - 1;

    if (last == 0) {
        spline_copyKey(&keys[0], out, channels);
        return;
    }

    /* A time past the last key is the last key; one before key 0 is left
     * to extrapolate the first segment. */
    int k = 0;
    while (time > keys[k + 1].time) {
        if (k + 1 == last) {
            spline_copyKey(&keys[last], out, channels);
            return;
        }
        k++;
    }

    const MotionKey *k0 = &keys[k];
    const MotionKey *k1 = &keys[k + 1];
    float u0 = k0->time;
    float u1 = k1->time;
    float s = (time - u0) / (u1 - u0);
    /* Keys that share one time (a spline of duration 0) or have no finite
     * time leave no segment to follow: the motion jumps from key to key. */
    if (!isfinite(s)) {
        spline_copyKey(time > u0 ? k1 : k0, out, channels);
        return;
    }

    if (k1->linear) {
        for (int c = 0; c < channels; c++) {
            float p0 = k0->values[c];
            float p1 = k1->values[c];
            out[c] = p0 + s * (p1 - p0);
        }
        return;
    }

    float f = (1.0f - k0->tension) * (1.0f + k0->continuity) * (1.0f + k0->bias);
    float g = (1.0f - k0->tension) * (1.0f - k0->continuity) * (1.0f - k0->bias);
    float e = (1.0f - k1->tension) * (1.0f - k1->continuity) * (1.0f + k1->bias);
    float h = (1.0f - k1->tension) * (1.0f + k1->continuity) * (1.0f - k1->bias);

    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 1.0f - 3.0f * s2 + 2.0f * s3;
    float h01 = 3.0f * s2 - 2.0f * s3;
    float h10 = s3 - 2.0f * s2 + s;
    float h11 = s3 - s2;

    /* A neighbour whose time gives no finite ratio is treated as absent. */
    float r = 0.0f;
    bool hasPrev = false;
    if (k > 0) {
        r = (u1 - u0) / (u1 - keys[k - 1].time);
        hasPrev = isfinite(r);
    }
    float o = 0.0f;
    bool hasNext = false;
    if (k + 1 < last) {
        o = (u1 - u0) / (keys[k + 2].time - u0);
        hasNext = isfinite(o);
    }

    for (int c = 0; c < channels; c++) {
        float p0 = k0->values[c];
        float p1 = k1->values[c];
        float ts = hasPrev ? r * (f * (p0 - keys[k - 1].values[c]) + g * (p1 - p0))
                           : (f + g) * 0.5f * (p1 - p0);
        float td = hasNext ? o * (e * (p1 - p0) + h * (keys[k + 2].values[c] - p1))
                           : (e + h) * 0.5f * (p1 - p0);
        out[c] = h00 * p0 + h01 * p1 + h10 * ts + h11 * td;
    }
}
