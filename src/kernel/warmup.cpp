/*
 * warmup.cpp - drawing the timeline once off screen during loading (see
 * warmup.h).
 */
#include "kernel/warmup.h"

#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "scene/random.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

bool dkernel_warmsUp(const Section *section) {
    const SectionType *type = &sectionFunction[section->type];
    return (type->traits & SECTION_WARMS_UP) != 0 || type->warm != NULL;
}

/* A recording or an export keeps its frames' bytes: the renderer splits its
 * batches where the immediate-mode stream's history puts the splits, so only
 * the types with SECTION_WARMS_UP_DIRECTLY are drawn directly (the direct
 * pass) and every other type through a display list (the listed pass).
 * Live play keeps no bytes, and draws every type as its frames will:
 * directly, which also warms what only the direct path compiles. */
static bool in_pass(const Section *section, bool direct) {
    bool directly = !clock_keepsFrames() || (sectionFunction[section->type].traits &
                                       SECTION_WARMS_UP_DIRECTLY) == SECTION_WARMS_UP_DIRECTLY;
    return dkernel_warmsUp(section) && directly == direct;
}

/* mySection's warm-up frame: its type's hook, or its render. */
static void draw_section(void) {
    const SectionType *type = &sectionFunction[mySection->type];
    (type->warm ? type->warm : type->render)();
}

/* The same, handed over and finished before the next section, as a listed
 * one is below. The renderer keeps a copy of its state for every state
 * change until it is handed the drawing (a whole frame's worth cost the
 * warm-up a quarter more); and a drawing handed over while the last still
 * rasterises takes a scene of its own, whose memory the process keeps.
 * Waiting for each (it covers one pixel) keeps one scene: 26 MB less
 * touched before the first frame, and start-up a little quicker although
 * the warm-up waits, as fresh pages are dear (bench/programs/fresh_memory.cpp). */
static void draw_section_finished(void) {
    draw_section();
    glFinish();
}

/* The same, compiled first and then drawn from a list: its vertices never
 * enter the immediate-mode stream. One list per section. */
static void draw_section_listed(void) {
    GLuint list = glGenLists(1);
    if (!list)
        return;
    glNewList(list, GL_COMPILE);
    draw_section();
    glEndList();
    glCallList(list);
    glFinish();
    glDeleteLists(list, 1);
}

void dkernel_warmSection(Section *section) {
    if (!dkernel_warmsUp(section))
        return;
    Section *current = mySection;
    mySection = section;
    sectionFunction[section->type].init();
    draw_section();
    mySection = current;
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

static bool running_at(const Section *s, int index, float t, bool direct) {
    return in_pass(s, direct) && checked[index] && s->start <= t && s->end >= t;
}

/* A frame at time t: the pass's sections running then, by layer, and within
 * a layer in the run queue's order (the reverse of the ready queue's). Each
 * gets its init before its first warm-up frame. */
static void warm_frame(float t, Section *last, bool *initDone, int count, bool direct) {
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
            if (running_at(s, index, t, direct) && (!started || s->layer > layer) &&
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
            if (!running_at(s, index, t, direct) || s->layer != layer)
                continue;
            mySection = s;
            s->localTime = t - s->start;
            if (!initDone[index]) {
                sectionFunction[s->type].init();
                initDone[index] = true;
            }
            if (!direct)
                draw_section_listed();
            else if (clock_keepsFrames())
                draw_section();
            else
                draw_section_finished();
        }
    }
}

/* The middle of the stretch that starts at `from`: the next start or end of a
 * section of the pass after it, or one second on. */
static float stretch_middle(float from, bool direct) {
    float next = INFINITY;
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        if (!in_pass(s, direct))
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
    int debug = demoSystem.debug;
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
    /* no axes drawn, no free camera driven */
    demoSystem.debug = 0;
    /* The software renderer compiles its code for a drawing state at the
     * draw, whatever it covers: one pixel warms it as well as the frame. */
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);

    memset(initDone, 0, sizeof initDone);
    for (int pass = 0; pass < 2; pass++) {
        bool direct = pass == 0;
        float previous = -INFINITY;
        for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
            /* the ready queue is in start order: each new start opens a stretch */
            if (!in_pass(s, direct) || !(s->start > previous))
                continue;
            previous = s->start;
            float from = s->start > demoSystem.demo_start ? s->start : demoSystem.demo_start;
            warm_frame(stretch_middle(from, direct), last, initDone, count, direct);
        }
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
    demoSystem.debug = debug;
    SEED_X = seedX;
    SEED_Y = seedY;
}
