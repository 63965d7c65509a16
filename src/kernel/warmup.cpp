/*
 * warmup.cpp - drawing the timeline once off screen during loading (see
 * warmup.h).
 */
#include "kernel/warmup.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "scene/random.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

bool dkernel_warmsUp(const Section *section) {
    return (sectionFunction[section->type].traits & SECTION_WARMS_UP) != 0;
}

#define WARMUP_MAX_SECTIONS 4096

/* Per section in ready-queue order: its render-time checks hold. One that
 * fails is left out, so that its fault comes from the frame that renders it
 * (or from --check), never from loading. */
static bool checked[WARMUP_MAX_SECTIONS];

static void check_section(void *section) {
    mySection = (Section *)section;
    sectionFunction[mySection->type].check();
}

static bool passes_check(Section *s) {
    return !sectionFunction[s->type].check || dkernel_try(check_section, s, NULL, 0);
}

static bool running_at(const Section *s, int index, float t) {
    return dkernel_warmsUp(s) && checked[index] && s->start <= t && s->end >= t;
}

/* A frame at time t: the named sections running then, by layer, and within a
 * layer in the run queue's order (the reverse of the ready queue's). Each
 * gets its init before its first warm-up render. */
static void warm_frame(float t, Section *last, bool *initDone, int count) {
    gldrv_initRender();
    demoSystem.camera = NULL;
    demoSystem.runTime = t;
    bool started = false;
    int layer = 0;
    for (;;) {
        /* the next layer up, without sorting a copy */
        bool found = false;
        int next = 0;
        int index = count - 1;
        for (Section *s = last; s; s = s->readyPrev, index--)
            if (running_at(s, index, t) && (!started || s->layer > layer) &&
                (!found || s->layer < next)) {
                next = s->layer;
                found = true;
            }
        if (!found)
            return;
        layer = next;
        started = true;
        index = count - 1;
        for (Section *s = last; s; s = s->readyPrev, index--) {
            if (!running_at(s, index, t) || s->layer != layer)
                continue;
            mySection = s;
            s->localTime = t - s->start;
            if (!initDone[index]) {
                sectionFunction[s->type].init();
                initDone[index] = true;
            }
            sectionFunction[s->type].render();
        }
    }
}

/* The middle of the stretch that starts at `from`: the next start or end of a
 * named section after it, or one second on. */
static float stretch_middle(float from) {
    float next = INFINITY;
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        if (!dkernel_warmsUp(s))
            continue;
        if (s->start > from && s->start < next)
            next = s->start;
        if (s->end > from && s->end < next)
            next = s->end;
    }
    return isinf(next) ? from + 1.0f : from + (next - from) * 0.5f;
}

void dkernel_warmUp(void) {
    uint32_t seedX = SEED_X, seedY = SEED_Y;
    float runTime = demoSystem.runTime, frameTime = demoSystem.frameTime;
    Camera *camera = demoSystem.camera;
    Section *current = mySection;
    GLuint boundCache = tex_current;
    GLint envCache = env_mode;
    static float localTimes[WARMUP_MAX_SECTIONS];
    static bool initDone[WARMUP_MAX_SECTIONS];
    int count = 0;
    Section *last = NULL;
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        if (count == WARMUP_MAX_SECTIONS)
            return; /* a timeline this long goes without */
        checked[count] = dkernel_warmsUp(s) && passes_check(s);
        localTimes[count++] = s->localTime;
        last = s;
    }

    GLfloat matrices[3][16];
    const GLenum stacks[3] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
    const GLenum reads[3] = {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, GL_TEXTURE_MATRIX};
    for (int i = 0; i < 3; i++)
        glGetFloatv(reads[i], matrices[i]);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    demoSystem.frameTime = 0.0f;

    memset(initDone, 0, sizeof initDone);
    float previous = -INFINITY;
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        /* the ready queue is in start order: each new start opens a stretch */
        if (!dkernel_warmsUp(s) || !(s->start > previous))
            continue;
        previous = s->start;
        float from = s->start > demoSystem.demo_start ? s->start : demoSystem.demo_start;
        warm_frame(stretch_middle(from), last, initDone, count);
    }
    glFinish();

    glPopClientAttrib();
    glPopAttrib();
    for (int i = 0; i < 3; i++) {
        glMatrixMode(stacks[i]);
        glLoadMatrixf(matrices[i]);
    }
    glMatrixMode((GLenum)mode);
    tex_current = boundCache;
    env_mode = envCache;
    int index = 0;
    for (Section *s = demoSystem.readyQueue; s && index < count; s = s->readyNext)
        s->localTime = localTimes[index++];
    mySection = current;
    demoSystem.camera = camera;
    demoSystem.runTime = runTime;
    demoSystem.frameTime = frameTime;
    SEED_X = seedX;
    SEED_Y = seedY;
}
