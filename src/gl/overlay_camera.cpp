/*
 * overlay_camera.cpp - what the timing overlay reads from the frame's camera.
 *
 * Kept apart so that the overlay itself does not depend on the camera
 * module. Until scene/camera.h exists no section can publish a camera, so
 * demoSystem.camera stays NULL and this is never called; the fallback only
 * keeps the build whole. Remove it once the camera module is in.
 */
#include "gl/overlay.h"

#if __has_include("scene/camera.h")
#include "scene/camera.h"

void overlay_cameraValues(const Camera *camera, float values[6]) {
    values[0] = camera->location.x;
    values[1] = camera->target.x;
    values[2] = camera->location.y;
    values[3] = camera->target.y;
    values[4] = camera->location.z;
    values[5] = camera->target.z;
}
#else
void overlay_cameraValues(const Camera *, float values[6]) {
    for (int i = 0; i < 6; i++)
        values[i] = 0.0f;
}
#endif
