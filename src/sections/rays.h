/*
 * rays.h - the electric rays of `gen3DRay`: its record and the steps that
 * need no OpenGL (the random offsets and the bends of one ray), which tests
 * check number by number.
 */
#ifndef DEMO_SECTIONS_RAYS_H
#define DEMO_SECTIONS_RAYS_H

#include "scene/math.h"

#include <stdint.h>

/* Segments per ray accepted at load; every frame walks each of them. */
#define RAY_MAX_SEGMENTS 100000
/* Spline values cut at render: rays per frame and glow width (passes). */
#define RAY_MAX_RAYS 10000
#define RAY_MAX_GLOW 1000

struct RayState {
    float startPoint[3]; /* A: spline 0 channels 0-2 */
    float endPoint[3];   /* B: spline 0 channels 3-5 */
    float color[3];      /* spline 1 channels 0-2 */
    int32_t segments;    /* param 1 */
    float amplitude;     /* spline 0 channel 6 */
    float glow;          /* spline 0 channel 7: width of the widest pass */
    uint8_t anchored;    /* param 0, low 8 bits; 0 is free mode */
    float resetChance;   /* spline 0 channel 8 */
    Vector *offsets;     /* segments + 1; shared by every ray of the section */
    int32_t rays;        /* spline 0 channel 9 */
    Vector *points;      /* segments + 1: the bends of the ray being drawn */
    uint32_t *lineEnds;  /* 2 x segments: the bends that each segment joins */
};

/* r(n, s): (myRand() mod n) x 0.001 x s, then a second myRand whose lowest
 * bit makes it negative. */
float ray_random(uint32_t n, float s);

/* Every offset gets r(1000, amplitude), segment by segment, x, y, z. */
void ray_resetOffsets(RayState *state);

/* One ray: maybe a new shape, the wandering step, and its bends from A into
 * state->points[0 .. segments]. */
void ray_trace(RayState *state);

/* The loading warm-up's frame of mySection, leaving its record as it was. */
void warm_gen3DRay(void);

#endif
