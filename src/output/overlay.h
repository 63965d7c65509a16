/*
 * overlay.h - the overlays of the demo's authors: frame rate, timing, and
 * the band of faults that a reloaded script still has.
 *
 * At most one of frame rate and timing is drawn per frame, then the fault
 * band, over the picture and before the swap, with the debug font (font.h),
 * which the kernel loads once after the loading pass.
 */
#ifndef DEMO_OUTPUT_OVERLAY_H
#define DEMO_OUTPUT_OVERLAY_H

#include "gl/font.h"

#include <stddef.h>

#include <string>
#include <vector>

/* "fps 60" at the top-left corner. */
void drawFps(void);

/* Frame rate, frame number, demo time over the end time (and, with a beat
 * grid, as `bar B:b`), the sound layer's load and channels and, while a
 * camera section runs, the camera block. */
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

/* The fault lines shown in the band, one `FILE:LINE: message` each; they
 * stay until replaced or cleared. An empty vector clears. */
void overlay_setFaults(const std::vector<std::string> &lines);
void overlay_clearFaults(void);
bool overlay_faultsShown(void);

/* The fault band, when there are fault lines: a dark, mostly opaque band
 * across the top of the picture, one debug-font line per fault, at most a
 * third of the window high. Lines that do not fit give way to a last line
 * "... and N more"; a line is cut where the window ends. Without a
 * loaded debug font the band is drawn empty. GL state is left as found. */
void drawFaults(void);

#endif
