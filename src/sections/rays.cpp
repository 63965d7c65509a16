/*
 * rays.cpp - `gen3DRay`: jagged, glowing lines from a start point to an end
 * point in the current 3D view, like lightning.
 *
 * Each bend of a ray sits at a random offset that wanders a little with every
 * ray drawn and now and then jumps to a new random shape. End points,
 * wandering amplitude, glow width, the chance of a new shape and the number of
 * rays per frame come from spline 0; the colour from spline 1. Every random
 * number comes from myRand, so a recorded demo draws the same rays each time.
 * Lines add up (source alpha, one); the depth test is left as found.
 */
#include "sections/rays.h"

#include "resources/spline.h"
#include "scene/random.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

static RayState *local;

/* Counts from the spline are cut once per run with one warning each. */
static bool raysWarned, glowWarned;

/* The warm-up draws one ray, handed over whole: see warm_gen3DRay. */
static bool warming;

/* ---------------------------------------------------------------------------
 * Random offsets and the bends of one ray
 * ------------------------------------------------------------------------- */

float ray_random(uint32_t n, float s) {
    float value = (float)(myRand() % n) * 0.001f * s;
    if (myRand() & 1u)
        value = -value;
    return value;
}

void ray_resetOffsets(RayState *state) {
    for (int j = 0; j < state->segments; j++) {
        state->offsets[j].x = ray_random(1000, state->amplitude);
        state->offsets[j].y = ray_random(1000, state->amplitude);
        state->offsets[j].z = ray_random(1000, state->amplitude);
    }
}

void ray_trace(RayState *state) {
    double u = (double)(myRand() % 1000) * 0.001;
    if (u < state->resetChance)
        ray_resetOffsets(state);

    const float *a = state->startPoint, *b = state->endPoint;
    const int segments = state->segments;
    const float n = (float)segments;
    float d[3];
    for (int c = 0; c < 3; c++)
        d[c] = (b[c] - a[c]) / n;

    Vector *points = state->points;
    points[0] = {a[0], a[1], a[2]};
    for (int j = 0; j < segments; j++) {
        Vector *o = &state->offsets[j];
        o->x += ray_random(100, state->amplitude);
        o->y += ray_random(100, state->amplitude);
        o->z += ray_random(100, state->amplitude);

        const Vector *p = &points[j];
        Vector *q = &points[j + 1];
        if (!state->anchored) {
            /* Offsets add up along the ray, which may end away from B. */
            *q = {(o->x + p->x) + d[0], (o->y + p->y) + d[1], (o->z + p->z) + d[2]};
        } else if (j < segments - 1) {
            /* Each bend displaced from its place on the line A to B. */
            const float k = (float)(j + 1);
            *q = {(o->x + a[0]) + k * (b[0] - a[0]) / n, (o->y + a[1]) + k * (b[1] - a[1]) / n,
                  (o->z + a[2]) + k * (b[2] - a[2]) / n};
        } else {
            *q = {b[0], b[1], b[2]};
        }
    }
}

/* ---------------------------------------------------------------------------
 * Callbacks
 * ------------------------------------------------------------------------- */

void preload_gen3DRay(void) {}

void load_gen3DRay(void) {
    local = kit_newPrivate<RayState>("a ray section");
    kit_requireCount(KIT_SPLINES, KIT_EXACTLY, 2, "gen3DRay: two splines are needed in gen3DRay");
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 2, "gen3DRay: two params are needed in gen3DRay");
    kit_requireChannels(0, 10);
    kit_requireChannels(1, 3);

    local->anchored = kit_lowByte(mySection->params[0]);
    float segments = truncf(mySection->params[1]);
    if (!(segments >= 1))
        dkernel_error("gen3DRay: at least one segment is needed");
    kit_requireAtMost("gen3DRay", "segments", segments, RAY_MAX_SEGMENTS);
    local->segments = (int32_t)segments;
    local->offsets = (Vector *)kit_alloc((size_t)(local->segments + 1) * sizeof(Vector),
                                         "the offsets of a ray section");
    local->points = (Vector *)kit_alloc((size_t)(local->segments + 1) * sizeof(Vector),
                                        "the bends of a ray section");
    /* Segment j runs from bend j to bend j + 1. */
    local->lineEnds = (uint32_t *)kit_alloc((size_t)local->segments * 2 * sizeof(uint32_t),
                                            "the lines of a ray section");
    for (int j = 0; j < local->segments; j++) {
        local->lineEnds[2 * j] = (uint32_t)j;
        local->lineEnds[2 * j + 1] = (uint32_t)j + 1;
    }

    /* The first shape follows the script's amplitude at the section's start. */
    float value[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(mySection->splines[0], value, 0.0f);
    local->amplitude = value[6];
    ray_resetOffsets(local);
}

void init_gen3DRay(void) {}

/* The ray's own lines can hide one another only through depth writes. */
static bool lines_may_hide_one_another(void) {
    if (!glIsEnabled(GL_DEPTH_TEST))
        return false;
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    return writes == GL_TRUE;
}

/* The software renderer keeps a copy of its whole state for every state
 * change until the frame is drawn: with a width change per line, a frame of
 * rays took some 100 MB, and its first frames stalled while the heap grew.
 * Handing the lines over every so many changes keeps that to a few MB; the
 * lines keep their order, so the pixels stay the same. */
#define RAY_LINES_PER_FLUSH 128

/* One ray as a glow, segment by segment: for each line the widest, faintest
 * pass first, the narrowest and most opaque last. */
static void draw_glow_bySegment(void) {
    const float w = local->glow;
    int lines = 0;
    for (int j = 0; j < local->segments; j++) {
        const Vector *p = &local->points[j], *q = &local->points[j + 1];
        for (int k = 0; (float)k < w; k++) {
            if (++lines % RAY_LINES_PER_FLUSH == 0 && !warming)
                glFlush();
            glLineWidth(w - (float)k);
            glColor4f(local->color[0], local->color[1], local->color[2], (float)(k + 1) / w);
            glBegin(GL_LINES);
            glVertex3f(p->x, p->y, p->z);
            glVertex3f(q->x, q->y, q->z);
            glEnd();
        }
    }
}

/* The same glow, one batch of lines per pass: a line width change costs the
 * software renderer far more than the lines. Additive blending adds whole
 * levels, so the sums do not depend on the order of the lines; only depth
 * writes could make the order show. */
static void draw_glow_byPass(void) {
    const float w = local->glow;
    glVertexPointer(3, GL_FLOAT, 0, local->points);
    for (int k = 0; (float)k < w; k++) {
        glLineWidth(w - (float)k);
        glColor4f(local->color[0], local->color[1], local->color[2], (float)(k + 1) / w);
        glDrawElements(GL_LINES, 2 * local->segments, GL_UNSIGNED_INT, local->lineEnds);
    }
}

void render_gen3DRay(void) {
    local = kit_private<RayState>();
    const float t = mySection->localTime;

    float value[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(mySection->splines[0], value, t);
    for (int c = 0; c < 3; c++) {
        local->startPoint[c] = value[c];
        local->endPoint[c] = value[3 + c];
    }
    local->amplitude = value[6];
    local->glow = kit_clampCount(value[7], RAY_MAX_GLOW, &glowWarned, "gen3DRay", "glow passes");
    local->resetChance = value[8];
    /* Not a number, and negative counts, draw no ray. */
    float rays = value[9] >= 0 ? value[9] : 0;
    local->rays =
        (int32_t)kit_clampCount(rays, RAY_MAX_RAYS, &raysWarned, "gen3DRay", "rays per frame");
    if (warming && local->rays > 1)
        local->rays = 1;

    float colour[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(mySection->splines[1], colour, t);
    for (int c = 0; c < 3; c++)
        local->color[c] = colour[c];

    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    const bool bySegment = lines_may_hide_one_another();
    if (!bySegment)
        glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < local->rays; i++) {
        /* Every ray moves the shared offsets again, so the rays of one
         * frame differ a little: a flickering bundle. */
        ray_trace(local);
        if (bySegment)
            draw_glow_bySegment();
        else
            draw_glow_byPass();
    }
    if (!bySegment)
        glDisableClientState(GL_VERTEX_ARRAY);
    glLineWidth(1.0f);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

/* The frame a play would draw, cut to one ray, with the wandering offsets
 * put back after it: a play's frames go on from the shape that load made.
 * The one ray goes through every state of the frame (each glow pass's width,
 * the blend, the depth state found) and is handed over whole: a run of width
 * changes that long grows the renderer's buffers for the play's first frame,
 * which a few lines, or lines handed over every so often, did not (the
 * first frame cost 3 to 9 times the next ones). All the rays of the frame
 * cost the warm-up as much as every other type together. */
void warm_gen3DRay(void) {
    RayState *state = kit_private<RayState>();
    RayState kept;
    memcpy(&kept, state, sizeof kept);
    size_t bytes = (size_t)(state->segments + 1) * sizeof(Vector);
    Vector *offsets = (Vector *)kit_alloc(bytes, "the offsets of a ray section");
    memcpy(offsets, state->offsets, bytes);
    warming = true;
    render_gen3DRay();
    warming = false;
    memcpy(state->offsets, offsets, bytes);
    kit_free(offsets);
    memcpy(state, &kept, sizeof kept);
}

void end_gen3DRay(void) {}
