/*
 * loading.h - the private record of a loading section, kept in its
 * `privateData` by load_loading.
 */
#ifndef DEMO_SECTIONS_LOADING_H
#define DEMO_SECTIONS_LOADING_H

struct LoadingScreen {
    int foreground;                   /* texture of the image that fades in */
    int background;                   /* texture of the background image */
    float x0, y0, x1, y1;             /* image rectangle in the unit square */
    float vertex[4][2];               /* its corners */
    float texcoord[4][2];             /* and their texture coordinates */
    float barX0, barY0, barX1, barY1; /* progress bar, y upwards */
    float barWidth;
    float barColor[4];
};

#endif
