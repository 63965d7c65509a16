/*
 * capture.cpp - screenshots (key s) and frame recording (`record 1`).
 *
 * Both read pixels from the lower-left corner of the frame buffer that OpenGL
 * reads from and hand them to the TGA writer. The file is created before
 * anything is read, so a missing video folder costs no read-back. The pixel
 * buffer grows to the largest picture asked for and is kept: recording reuses
 * it every frame. Nothing here stops the demo; a file that cannot be written
 * is simply missing.
 */
#include "gl/capture.h"

#include "gl/gldrv.h"
#include "gl/tga.h"
#include "kernel/demo.h"

#include <GL/gl.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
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

/* Reads and writes the picture into a created file, then closes it. */
static void capture_write(int file, int width, int height) {
    unsigned char *pixels =
        width > 0 && width <= TGA_MAX_SIDE && height > 0 && height <= TGA_MAX_SIDE
            ? capture_buffer(width, height)
            : NULL;
    if (!pixels) {
        close(file);
        return;
    }
    /* Rows are packed: GL's default pads each to 4 bytes. */
    GLint alignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    /* The file's byte order straight from the read-back: no swap pass. */
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    tga_write_bgr(file, pixels, width, height, demoSystem.compress_tga);
}

/* The first of screen00.tga to screen99.tga with nothing under its name is
 * created exclusively, so an existing file is never overwritten. */
void gldrv_screenshot(void) {
    char name[16];
    for (int i = 0; i < SCREENSHOT_NAMES; i++) {
        snprintf(name, sizeof name, "screen%c%c.tga", '0' + i / 10, '0' + i % 10);
        int file = tga_create(name, 1);
        if (file >= 0) {
            capture_write(file, glDriver.width, glDriver.height);
            return;
        }
        if (errno != EEXIST)
            return; /* the folder takes no file at all */
    }
}

/* A looping demo counts frames from 0 again and overwrites its first pass. */
void gldrv_capture(void) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", (int)demoSystem.frameCount);
    int file = tga_create(name, 0);
    if (file >= 0)
        capture_write(file, glDriver.rttWidth, glDriver.rttHeight);
}
