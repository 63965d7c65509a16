/*
 * overlay.cpp - the frame-rate and timing overlays (see overlay.h).
 *
 * Both write with the debug font from the top-left corner. The timing text
 * asks the sound layer for its figures every time, started or not: stopped,
 * the layer answers 0.
 */
#include "output/overlay.h"

#include "kernel/demo.h"
#include "scene/camera.h"
#include "sound/sound.h"

#include <stdio.h>

float (*overlay_soundLoad)(void) = sound_cpu;
int (*overlay_soundChannels)(void) = sound_channels;

void drawFps(void) {
    glPrintf(debugFont, "fps %.0f", demoSystem.fpsRate);
}

int overlay_timingText(char *text, size_t size, float soundLoad, int soundChannels,
                       const float *camera) {
    if (camera)
        return snprintf(text, size,
                        "fps %.0f\nframe %d second %.1f/%.1f\nsound %0.1f%% channels %d\n\n"
                        "camera position\nloc x: %5.1f tgt x: %.1f\nloc y: %5.1f tgt y: "
                        "%.1f\nloc z: %5.1f tgt z: %.1f\n",
                        demoSystem.fpsRate, (int)demoSystem.frameCount, demoSystem.runTime,
                        demoSystem.demo_end, soundLoad, soundChannels, camera[0], camera[1],
                        camera[2], camera[3], camera[4], camera[5]);
    return snprintf(text, size, "fps %.0f\nframe %d second %.1f/%.1f\nsound %0.1f%% channels %d",
                    demoSystem.fpsRate, (int)demoSystem.frameCount, demoSystem.runTime,
                    demoSystem.demo_end, soundLoad, soundChannels);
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
