/*
 * image.h - the private records of the picture sections `genBackground` and
 * `gen3Dimage`, kept in their `privateData` by their load callbacks.
 */
#ifndef DEMO_SECTIONS_IMAGE_H
#define DEMO_SECTIONS_IMAGE_H

#include "scene/quads.h"

struct BackgroundData {
    int texture;          /* the picture */
    float x0, y0, x1, y1; /* the unit square */
    float vertex[4][2];   /* its corners from the bottom left, anticlockwise */
    float texcoord[4][2]; /* texel row 0 on the top edge: the picture upright */
    float alphaStart;     /* opacity at the section's start */
    float alphaEnd;       /* and at its end */
};

struct ImageData {
    int texture; /* the picture */
    Rect3d rect; /* as wide and high in units as the picture in pixels */
};

/* The render-time checks over a section's life: blending and alpha-test
 * codes and the alpha reference at both ends. */
void check_genBackground(void);
void check_gen3Dimage(void);

#endif
