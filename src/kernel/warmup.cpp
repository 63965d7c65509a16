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
#include <algorithm>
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
    bool directly = !clock_keepsFrames() ||
                    (sectionFunction[section->type].traits & SECTION_WARMS_UP_DIRECTLY) ==
                        SECTION_WARMS_UP_DIRECTLY;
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

/* Per section in ready-queue order: the section, and whether its
 * render-time checks hold. One that fails is left out, so that its fault
 * comes from the frame that renders it (or from --check), never from
 * loading. */
static Section *queued[WARMUP_MAX_SECTIONS];
static bool checked[WARMUP_MAX_SECTIONS];

static void check_section(void *section) {
    mySection = (Section *)section;
    sectionFunction[mySection->type].check();
}

static bool passes_check(Section *s) {
    return !sectionFunction[s->type].check || dkernel_try(check_section, s, NULL, 0);
}

/* The pass's timeline, sorted once and swept: its sections' starts and ends
 * (the next one ends a stretch); the sections it can draw (their checks
 * pass, and they end no sooner than they start) by start and by end; and
 * those running at the sweep's time, by layer and within a layer in the run
 * queue's order (the reverse of the ready queue's). Indices are ready-queue
 * positions. */
static float events[2 * WARMUP_MAX_SECTIONS];
static int eventCount;
static int byStart[WARMUP_MAX_SECTIONS], byEnd[WARMUP_MAX_SECTIONS], drawnCount;
static int running[WARMUP_MAX_SECTIONS], runningCount;
static int added[WARMUP_MAX_SECTIONS];
static bool isRunning[WARMUP_MAX_SECTIONS];
static int nextStart, nextEnd;
static float sweptTo;

static bool drawn_before(int a, int b) {
    int layerA = queued[a]->layer, layerB = queued[b]->layer;
    return layerA < layerB || (layerA == layerB && a > b);
}

static bool ends_before(int a, int b) {
    return queued[a]->end < queued[b]->end;
}

static void sweep_restart(void) {
    for (int i = 0; i < runningCount; i++)
        isRunning[running[i]] = false;
    nextStart = nextEnd = runningCount = 0;
    sweptTo = -INFINITY;
}

static void pass_prepare(int count, bool direct) {
    eventCount = drawnCount = 0;
    for (int i = 0; i < count; i++) {
        const Section *s = queued[i];
        if (!in_pass(s, direct))
            continue;
        /* a NaN is never the next event: it compares false */
        if (!isnan(s->start))
            events[eventCount++] = s->start;
        if (!isnan(s->end))
            events[eventCount++] = s->end;
        /* the ready queue is in start order */
        if (checked[i] && s->start <= s->end)
            byStart[drawnCount++] = i;
    }
    std::sort(events, events + eventCount);
    memcpy(byEnd, byStart, sizeof *byEnd * drawnCount);
    std::sort(byEnd, byEnd + drawnCount, ends_before);
    sweep_restart();
}

/* Moves the running set to the sections with start <= t <= end. */
static void sweep_to(float t) {
    /* Stretches' middles come in time order; should rounding ever send one
     * back, the sweep starts over rather than miss a section. */
    if (t < sweptTo)
        sweep_restart();
    sweptTo = t;
    bool ended = false;
    for (; nextEnd < drawnCount && queued[byEnd[nextEnd]]->end < t; nextEnd++)
        if (isRunning[byEnd[nextEnd]]) {
            isRunning[byEnd[nextEnd]] = false;
            ended = true;
        }
    if (ended) {
        int kept = 0;
        for (int i = 0; i < runningCount; i++)
            if (isRunning[running[i]])
                running[kept++] = running[i];
        runningCount = kept;
    }
    int addedCount = 0;
    for (; nextStart < drawnCount && queued[byStart[nextStart]]->start <= t; nextStart++) {
        int index = byStart[nextStart];
        if (queued[index]->end >= t) {
            added[addedCount++] = index;
            isRunning[index] = true;
        }
    }
    /* merged in from the back, in place */
    std::sort(added, added + addedCount, drawn_before);
    int to = runningCount + addedCount, from = runningCount - 1;
    for (int j = addedCount - 1; j >= 0;)
        running[--to] =
            from >= 0 && drawn_before(added[j], running[from]) ? running[from--] : added[j--];
    runningCount += addedCount;
}

/* A frame at time t: the pass's sections running then, in the sweep's order.
 * Each gets its init before its first warm-up frame. */
static void warm_frame(float t, bool *initDone, bool direct) {
    gldrv_initRender();
    demoSystem.camera = NULL;
    demoSystem.runTime = t;
    sweep_to(t);
    for (int i = 0; i < runningCount; i++) {
        int index = running[i];
        Section *s = queued[index];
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

/* The middle of the stretch that starts at `from`: the next start or end of a
 * section of the pass after it, or one second on. */
static float stretch_middle(float from) {
    const float *after = std::upper_bound(events, events + eventCount, from);
    float next = after < events + eventCount ? *after : INFINITY;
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
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
        if (count == WARMUP_MAX_SECTIONS)
            return; /* a timeline this long goes without */
        queued[count] = s;
        checked[count] = dkernel_warmsUp(s) && passes_check(s);
        localTimes[count++] = s->localTime;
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
        pass_prepare(count, direct);
        for (Section *s = demoSystem.readyQueue; s; s = s->readyNext) {
            /* the ready queue is in start order: each new start opens a stretch */
            if (!in_pass(s, direct) || !(s->start > previous))
                continue;
            previous = s->start;
            float from = s->start > demoSystem.demo_start ? s->start : demoSystem.demo_start;
            warm_frame(stretch_middle(from), initDone, direct);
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
