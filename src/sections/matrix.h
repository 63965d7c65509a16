/*
 * matrix.h - the private records of the matrix generators genImageMatrix,
 * genParticleMatrix and gen3Dmatrix, kept in each section's `privateData` by
 * its load callback, and the limits on their per-frame counts.
 */
#ifndef DEMO_SECTIONS_MATRIX_H
#define DEMO_SECTIONS_MATRIX_H

#include "resources/model3ds.h"
#include "scene/particle.h"
#include "scene/quads.h"

/* Copies of one image or model chain; far above what a demo draws. */
#define MATRIX_MAX_COPIES 10000
/* Particles of one particle chain. */
#define MATRIX_MAX_PARTICLES 1000000

struct ImageMatrixState {
    int texture;    /* the image */
    Rect3d rect;    /* the image's size in pixels as model units, centred */
    int saturation; /* 0: additive blending; 1: transparency blending */
};

struct ParticleMatrixState {
    int saturation;         /* 0: additive blending; 1: transparency blending */
    ParticleSystem *system; /* every particle active, texture slot 0 */
};

struct Matrix3dState {
    Scene3ds *model;
    int texture; /* the environment image */
};

/* The render-time check of gen3Dmatrix: the blending codes of params 1, 2. */
void check_gen3Dmatrix(void);

#endif
