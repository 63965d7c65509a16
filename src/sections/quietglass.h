/*
 * quietglass.h - what the quietglass preload builds, shared by every
 * quietglass section; tests read it.
 */
#ifndef DEMO_SECTIONS_QUIETGLASS_H
#define DEMO_SECTIONS_QUIETGLASS_H

#include "resources/model3ds.h"
#include "scene/camera.h"
#include "scene/particle.h"
#include "scene/quads.h"

#define QUIETGLASS_PARTICLES 500
/* Channels of the camera spline: location xyz, angles xyz, target xyz. */
#define QUIETGLASS_CHANNELS 9

struct QuietglassScene {
    Scene3ds *quietglass; /* the glass sculpture */
    Skybox *skybox;       /* one cloud picture on all six faces */
    int tex_halo;         /* the flare of every cluster */
    int tex_quietglass;   /* the sculpture's sphere map */
    int tex_circle;       /* the rings at the centre */
    Rect3d rect3d_halo;   /* 3 x 3 */
    Rect3d rect3d_circle; /* 2 x 2 */
    Camera *cam;
    ParticleSystem *particles;     /* where the outer clusters stand */
    float red, green, blue, alpha; /* the colour last set by the render */
};

extern QuietglassScene quietglassScene;

#endif
