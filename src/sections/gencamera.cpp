/*
 * gencamera.cpp - the camera section `genCamera`: the frame's perspective view.
 *
 * With exactly one spline the camera follows it, one key channel per camera
 * value; with none (or several) the free camera flies it in debug mode and
 * it stays put otherwise. Every frame it loads the view into OpenGL and
 * publishes the camera in `demoSystem.camera`, so the 3D sections of higher
 * layers draw in it and the timing overlay shows it.
 */
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "kernel/registry.h"
#include "resources/spline.h"
#include "scene/camera.h"
#include "sections/kit.h"

/* Channels of a camera spline key: location xyz, angle xyz, target xyz, fov,
 * znear, zfar; the free camera prints its line in the same order. */
#define CAMERA_SPLINE_CHANNELS 12

struct CameraSection {
    Camera *camera;
};

static CameraSection *local;

void preload_genCamera(void) {}

void load_genCamera(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 0,
                     "Script: The camera section does not handle params");
    if (mySection->splineCount == 1)
        kit_requireAllChannels(CAMERA_SPLINE_CHANNELS);

    local = kit_newPrivate<CameraSection>("a camera section");
    local->camera = kit_holdCamera(camera_initDefault());
}

void init_genCamera(void) {}

void render_genCamera(void) {
    local = kit_private<CameraSection>();
    Camera *camera = local->camera;
    demoSystem.camera = camera;

    if (mySection->splineCount == 1) {
        float key[MOTION_MAX_CHANNELS];
        MotionCalcStep(mySection->splines[0], key, mySection->localTime);
        camera_setKey(camera, key);
        camera_fov_aspect(camera, key[9], glDriver.aspect);
        camera->znear = key[10];
        camera->zfar = key[11];
    } else {
        interactive_mov(camera, demoSystem.frameTime);
    }

    camera_glprojection(camera);
    camera_glmatrix(camera);
    AxisDrawing();
}

void end_genCamera(void) {}
