/*
 * export.h - the export: the frame loop renders the played range on exact
 * times, and each frame is encoded with its music into a video file by
 * ffmpeg.
 */
#ifndef DEMO_OUTPUT_EXPORT_H
#define DEMO_OUTPUT_EXPORT_H

#include <stddef.h>
#include <stdint.h>

struct ExportState {
    const char *path; /* the file asked for */
    double fps;
    int64_t frames;    /* frames in the played range */
    int64_t frame;     /* the frame being drawn */
    int width, height; /* the picture written: the render area at the shown aspect */
};

/* The export under way, or null: the output hands it each finished frame. */
const ExportState *export_state(void);

/* Frames in [start, end) at `fps`: frame n shows start + n / fps. */
int64_t export_frameCount(double start, double end, double fps);
/* The picture size: the render area's height (made even) by that height at
 * `aspect` (made even), so the shown picture is never squashed. */
void export_pictureSize(int rttWidth, int rttHeight, float aspect, int *width, int *height);
/* True for a name ffmpeg would write as a series of files (a numbered
 * picture a frame, reading '%' in it as a pattern; a playlist and its
 * segments): the export refuses those. */
bool export_writesSeries(const char *path);
/* The private folder's template for `path`, "DIR/.NAME.export-XXXXXX" (for
 * mkdtemp), and ffmpeg's output in it, "DIR/.NAME.export-XXXXXX/video.EXT".
 * False when they do not fit in `size`. */
bool export_scratchNames(const char *path, char *folder, char *file, size_t size);
/* The private folder ffmpeg writes into while an export runs, or "". */
const char *export_scratchFolder(void);
/* Removes ffmpeg's output and the private folder, once ffmpeg is stopped. */
void export_removeScratch(void);

#define EXPORT_SECONDS_MAX (24.0 * 3600.0)

/* Refuses a played range longer than EXPORT_SECONDS_MAX or not finite and a
 * name written as a series of files, then
 * sets what an export overrides in the script: no full screen, no TGA
 * recording, one pass, the music decoded without a device. */
void dkernel_prepareExport(void);
/* Starts the export of the played range into `path` at `fps`: the private
 * folder made, the music's track starts listed, the encoder started and the
 * clock set on exact times. Every failure,
 * here or later, is fatal and leaves no file. */
void export_begin(const char *path, double fps);
/* True while frames of the range are left to draw. */
bool export_running(void);
/* Sends the render area of the frame just drawn to the encoder. */
void export_frame(void);
/* After a frame is out: the next one, and the progress line. */
void export_frameDone(void);
/* Stops on a quit asked for during the export: fatal, no file. */
[[noreturn]] void export_cancel(void);
/* Once every frame is out: the file is complete under its name. */
void export_end(void);
/* True for the frames worth showing in the window: about four a second. */
bool export_showFrame(void);

#endif
