/*
 * overlay.h - the frame-rate and timing overlays of the demo's authors.
 *
 * At most one is drawn per frame, over the picture and before the swap, with
 * the debug font (font.h), which the kernel loads once after the loading
 * pass.
 */
#ifndef DEMO_OUTPUT_OVERLAY_H
#define DEMO_OUTPUT_OVERLAY_H

#include "gl/font.h"

#include <stddef.h>

/* "fps 60" at the top-left corner. */
void drawFps(void);

/* Frame rate, frame number, demo time over the end time, the sound layer's
 * load and channels and, while a camera section runs, the camera block. */
void drawTiming(void);

/* The timing text for the given sound figures and camera values (location
 * x, target x, location y, target y, location z, target z; NULL without a
 * camera), read with the clock figures of demoSystem. Returns what snprintf
 * returns. */
int overlay_timingText(char *text, size_t size, float soundLoad, int soundChannels,
                       const float *camera);

/* The sound layer's queries that the timing overlay makes; tests put
 * counting ones in their place. */
extern float (*overlay_soundLoad)(void);
extern int (*overlay_soundChannels)(void);

#endif
