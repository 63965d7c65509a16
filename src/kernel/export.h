/*
 * export.h - the export mode of the main loop: the played range rendered on
 * a fixed clock and encoded with its music into a video file by ffmpeg.
 */
#ifndef DEMO_KERNEL_EXPORT_H
#define DEMO_KERNEL_EXPORT_H

#include <stdint.h>

#define EXPORT_FPS_MAX 1000.0

struct ExportState {
    const char *path; /* the file asked for */
    double fps;
    int64_t frames;    /* frames in the played range */
    int64_t frame;     /* the frame being drawn */
    int width, height; /* the picture written: the render area at the shown aspect */
};

/* Non-null while exporting; the scheduler hands it each finished frame. */
extern ExportState *exportState;

/* Frames in [start, end) at `fps`: frame n shows start + n / fps. */
int64_t export_frameCount(double start, double end, double fps);
/* The picture size: the render area's height (made even) by that height at
 * `aspect` (made even), so the shown picture is never squashed. */
void export_pictureSize(int rttWidth, int rttHeight, float aspect, int *width, int *height);
/* `path` with ".export-<pid>" put before its extension, in the same folder. */
void export_partName(const char *path, long pid, char *out, int size);

/* Sets what an export overrides in the script: no full screen, no TGA
 * recording, one pass, the music decoded without a device. */
void dkernel_prepareExport(void);
/* Renders and encodes the played range into `path`; returns once the file
 * is complete under its name. Every failure is fatal and leaves no file. */
void dkernel_export(const char *path, double fps);
/* Sends the render area of the frame just drawn to the encoder. */
void export_frame(void);
/* True for the frames worth showing in the window: about four a second. */
bool export_showFrame(void);

#endif
