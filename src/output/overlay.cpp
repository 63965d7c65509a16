/*
 * overlay.cpp - the frame-rate, timing and fault overlays (see overlay.h).
 *
 * All write with the debug font from the top-left corner. The timing text
 * asks the sound layer for its figures every time, started or not: stopped,
 * the layer answers 0. The fault lines are copied when they change, so
 * drawing them allocates nothing.
 */
#include "output/overlay.h"

#include "gl/gldrv.h"
#include "kernel/beatgrid.h"
#include "kernel/demo.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "sound/sound.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

float (*overlay_soundLoad)(void) = sound_cpu;
int (*overlay_soundChannels)(void) = sound_channels;

void drawFps(void) {
    glPrintf(debugFont, "fps %.0f", demoSystem.fpsRate);
}

int overlay_timingText(char *text, size_t size, float soundLoad, int soundChannels,
                       const float *camera) {
    /* With a beat grid the time reads in bars and beats too. */
    char bars[40] = "";
    if (beat_gridOn()) {
        int bar, beat;
        beat_position(demoSystem.runTime, &bar, &beat);
        snprintf(bars, sizeof bars, " bar %d:%d", bar, beat);
    }
    if (camera)
        return snprintf(text, size,
                        "fps %.0f\nframe %d second %.1f/%.1f%s\nsound %0.1f%% channels %d\n\n"
                        "camera position\nloc x: %5.1f tgt x: %.1f\nloc y: %5.1f tgt y: "
                        "%.1f\nloc z: %5.1f tgt z: %.1f\n",
                        demoSystem.fpsRate, (int)demoSystem.frameCount, demoSystem.runTime,
                        demoSystem.demo_end, bars, soundLoad, soundChannels, camera[0], camera[1],
                        camera[2], camera[3], camera[4], camera[5]);
    return snprintf(text, size, "fps %.0f\nframe %d second %.1f/%.1f%s\nsound %0.1f%% channels %d",
                    demoSystem.fpsRate, (int)demoSystem.frameCount, demoSystem.runTime,
                    demoSystem.demo_end, bars, soundLoad, soundChannels);
}

/* The camera values in the order of the timing text. */
static void camera_values(const Camera *camera, float values[6]) {
    values[0] = camera->location.x;
    values[1] = camera->target.x;
    values[2] = camera->location.y;
    values[3] = camera->target.y;
    values[4] = camera->location.z;
    values[5] = camera->target.z;
}

void drawTiming(void) {
    float soundLoad = overlay_soundLoad();
    int soundChannels = overlay_soundChannels();
    float values[6];
    const float *camera = NULL;
    if (demoSystem.camera) {
        camera_values(demoSystem.camera, values);
        camera = values;
    }
    char text[FONT_TEXT_MAX];
    overlay_timingText(text, sizeof text, soundLoad, soundChannels, camera);
    glPrintf(debugFont, "%s", text);
}

/* ---------------------------------------------------------------------------
 * Fault band
 * ------------------------------------------------------------------------- */

#define FAULT_LINE_PIXELS 16.0f /* a line's height without the font */
#define FAULT_BAND_ALPHA 0.75f

static std::vector<std::string> faultLines;

void overlay_setFaults(const std::vector<std::string> &lines) {
    faultLines = lines;
}

void overlay_clearFaults(void) {
    faultLines.clear();
}

bool overlay_faultsShown(void) {
    return !faultLines.empty();
}

/* The font is missing when its image could not be loaded, and that is
 * likely one of the faults shown: its record is then never filled. */
static bool font_loaded(const Font &font) {
    return font.map && font.texture >= 0 && font.texture < tex_number && tex_array[font.texture] &&
           tex_array[font.texture]->id != TEX_NOT_UPLOADED && font.size > 0.0f;
}

/* Writes the first `columns` characters of a line, or fewer where the line
 * breaks, so that a line never runs into the next one. */
static void print_line(const Font &pen, const char *line, int columns) {
    int length = std::min((int)strcspn(line, "\n"), columns);
    glPrintf(pen, "%.*s", length, line);
}

void drawFaults(void) {
    if (faultLines.empty())
        return;
    bool text = font_loaded(debugFont);
    float line = text ? debugFont.size : FAULT_LINE_PIXELS;
    float margin = line / 4.0f;
    float width = (float)glDriver.width;
    int fit = std::max(1, (int)(((float)glDriver.height / 3.0f - 2.0f * margin) / line));
    int count = (int)faultLines.size();
    int shown = std::min(count, fit);
    float height = (float)shown * line + 2.0f * margin;

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    /* Like the text, the band lies over whatever depths the picture left. */
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, FAULT_BAND_ALPHA);
    ViewOrtho();
    glRectf(0.0f, 0.0f, width, height);
    ViewPerspective();

    if (text) {
        glEnable(GL_TEXTURE_2D);
        Font pen = debugFont;
        pen.red = 1.0f;
        pen.green = 0.85f;
        pen.blue = 0.5f;
        pen.alpha = 1.0f;
        int columns =
            std::min((int)((width - margin) / (pen.size * pen.spacing)), FONT_TEXT_MAX - 1);
        for (int k = 0; k < shown; k++) {
            pen.x = margin;
            pen.y = margin + (float)k * line;
            if (k == shown - 1 && count > shown) {
                char more[64];
                snprintf(more, sizeof more, "... and %d more", count - k);
                print_line(pen, more, columns);
            } else {
                print_line(pen, faultLines[(size_t)k].c_str(), columns);
            }
        }
    }
    glPopAttrib();
}
