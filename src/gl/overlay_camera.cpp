/*
 * overlay_camera.cpp - what the timing overlay reads from the frame's camera.
 *
 * Kept apart so that the overlay itself, and the kernel that includes its
 * header, need nothing of the camera module but the record's name.
 */
#include "gl/overlay.h"

#include "scene/camera.h"

void overlay_cameraValues(const Camera *camera, float values[6]) {
    values[0] = camera->location.x;
    values[1] = camera->target.x;
    values[2] = camera->location.y;
    values[3] = camera->target.y;
    values[4] = camera->location.z;
    values[5] = camera->target.z;
}
