/*
 * capture.cpp - screenshots (key s) and frame recording (`record 1`).
 *
 * Both read pixels from the lower-left corner of the frame buffer that OpenGL
 * reads from and hand them to the TGA writer. The file is created before
 * anything is read, so a missing video folder costs no read-back. The pixel
 * buffer grows to the largest picture asked for and is kept: recording reuses
 * it every frame. A picture goes to a fresh scratch name beside its own
 * (never through anything planted there) and is renamed when it is complete,
 * so a full disk leaves no cut-off file under a frame's name. Nothing here stops the demo: a
 * picture that cannot be written is missing, and the first such failure is reported once.
 */
#include "output/capture.h"

#include "base/signals.h"
#include "gl/gldrv.h"
#include "gl/tga.h"
#include "kernel/demo.h"
#include "resources/file.h"

#include <GL/gl.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define SCREENSHOT_NAMES 100

static unsigned char *capturePixels;
static size_t captureSize;

static unsigned char *capture_buffer(int width, int height) {
    size_t size = (size_t)width * (size_t)height * 3;
    if (size > captureSize) {
        unsigned char *grown = (unsigned char *)realloc(capturePixels, size);
        if (!grown)
            return NULL;
        capturePixels = grown;
        captureSize = size;
    }
    return capturePixels;
}

/* Reads and writes the picture into a created file, then closes it; 1 when
 * the whole file was written. */
static int capture_write(int file, int width, int height) {
    unsigned char *pixels =
        width > 0 && width <= TGA_MAX_SIDE && height > 0 && height <= TGA_MAX_SIDE
            ? capture_buffer(width, height)
            : NULL;
    if (!pixels) {
        close(file);
        errno = ENOMEM;
        return 0;
    }
    /* Rows are packed: GL's default pads each to 4 bytes. */
    GLint alignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    /* The file's byte order straight from the read-back: no swap pass. */
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return tga_write_bgr(file, pixels, width, height, demoSystem.compress_tga);
}

/* One line for the first failure of a kind; the demo goes on. */
static void capture_report(int *reported, const char *name, int error) {
    if (*reported)
        return;
    *reported = 1;
    dkernel_warning("Capture: cannot write %s: %s\n", name, strerror(error));
}

/* Writes the picture under a fresh scratch name beside `name`, then renames
 * it over `name`; on failure removes the scratch file and returns the error,
 * else 0. */
static int capture_file(const char *name, int width, int height) {
    char part[FILE_SCRATCH_NAME_MAX];
    signals_hold(); /* made and published as one */
    int file = file_createScratch(name, ".part", false, part, sizeof part);
    if (file < 0) {
        int error = errno;
        signals_release();
        return error;
    }
    signals_setScratch(SIGNALS_CAPTURE, part); /* a signal mid-write removes it */
    signals_release();
    errno = 0;
    int error = 0;
    if (!capture_write(file, width, height)) {
        error = errno ? errno : EIO;
        unlink(part);
    } else {
        error = file_commit(part, name);
    }
    signals_setScratch(SIGNALS_CAPTURE, NULL);
    return error;
}

static int screenshotReported, recordReported;

/* The first of screen00.tga to screen99.tga with nothing under its name is
 * claimed by creating it exclusively, so an existing file is never
 * overwritten; the picture then replaces the empty claim, or the claim goes
 * again. */
void gldrv_screenshot(void) {
    char name[16];
    for (int i = 0; i < SCREENSHOT_NAMES; i++) {
        snprintf(name, sizeof name, "screen%c%c.tga", '0' + i / 10, '0' + i % 10);
        int claim = file_createNew(name);
        if (claim < 0 && errno == EEXIST)
            continue;
        if (claim < 0) { /* the folder takes no file at all */
            capture_report(&screenshotReported, name, errno);
            return;
        }
        close(claim);
        int error = capture_file(name, glDriver.width, glDriver.height);
        if (error) {
            unlink(name);
            capture_report(&screenshotReported, name, error);
        }
        return;
    }
}

/* A looping demo counts frames from 0 again and overwrites its first pass.
 * A missing video folder was reported at start-up. */
void gldrv_capture(void) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", (int)demoSystem.frameCount);
    int error = capture_file(name, glDriver.rttWidth, glDriver.rttHeight);
    if (error && error != ENOENT)
        capture_report(&recordReported, name, error);
}
