/*
 * freecam.cpp - the free camera.
 *
 * The mouse is put back at its rest position after every read, so each
 * frame's offset from that point is the movement since the last frame. The
 * moves use the axes that camera_glmatrix read back when it last loaded the
 * camera, the previous frame's.
 */
#include "kernel/freecam.h"

#include "kernel/demo.h"
#include "scene/camera.h"

#include <SDL.h>
#include <stdio.h>

#define FREECAM_REST_X 320
#define FREECAM_REST_Y 240
#define FREECAM_ACCEL 10.0f     /* units per second, per second */
#define FREECAM_TOP_SPEED 6.0f  /* units per second */
#define FREECAM_SLOWING 5.0f    /* units per second, per second */
#define FREECAM_NUDGE 5.0f      /* target units per second */
#define FREECAM_MAX_PITCH 90.0f /* degrees */

float accel;
float accel_strafe;

FreecamMouseState freecam_mouseState = SDL_GetMouseState;
FreecamMouseWarp freecam_mouseWarp = SDL_WarpMouse;

void camera_axis_mov(Camera *camera, int dx, int dy) {
    camera->angle.x += (float)dy * 0.0625f;
    if (camera->angle.x > FREECAM_MAX_PITCH)
        camera->angle.x = FREECAM_MAX_PITCH;
    if (camera->angle.x < -FREECAM_MAX_PITCH)
        camera->angle.x = -FREECAM_MAX_PITCH;
    camera->angle.y += (float)dx * 0.0625f;
}

static void freecam_move(Camera *camera, const Vector *axis, float distance) {
    Vector step;
    vector_scale(axis, distance, &step);
    vector_add(&camera->location, &step, &camera->location);
    vector_add(&camera->target, &step, &camera->target);
}

void camera_front_mov(Camera *camera, float distance) {
    freecam_move(camera, &camera->back, -distance);
}

void camera_strafe_mov(Camera *camera, float distance) {
    freecam_move(camera, &camera->right, distance);
}

static int key_held(int code) {
    return demoSystem.keys[code];
}

/* Pushes `speed` by the keys, moves by it, then slows it towards 0. */
static void freecam_drive(Camera *camera, float *speed, int plusKey, int minusKey, float dt,
                          void (*move)(Camera *, float)) {
    if (key_held(plusKey))
        *speed += FREECAM_ACCEL * dt;
    if (key_held(minusKey))
        *speed -= FREECAM_ACCEL * dt;
    if (*speed == 0.0f)
        return;
    if (*speed > FREECAM_TOP_SPEED)
        *speed = FREECAM_TOP_SPEED;
    if (*speed < -FREECAM_TOP_SPEED)
        *speed = -FREECAM_TOP_SPEED;
    move(camera, *speed * dt);
    float slowing = FREECAM_SLOWING * dt;
    if (*speed > slowing)
        *speed -= slowing;
    else if (*speed < -slowing)
        *speed += slowing;
    else
        *speed = 0.0f;
}

static void freecam_nudge(float *value, int downKey, int upKey, float dt) {
    if (key_held(downKey))
        *value -= FREECAM_NUDGE * dt;
    if (key_held(upKey))
        *value += FREECAM_NUDGE * dt;
}

static void freecam_print(const Camera *camera) {
    printf("%f %f %f %f %f %f %f %f %f %f %f %f\n", camera->location.x, camera->location.y,
           camera->location.z, camera->angle.x, camera->angle.y, camera->angle.z, camera->target.x,
           camera->target.y, camera->target.z, camera->fov, camera->znear, camera->zfar);
    fflush(stdout); /* the author pastes it while the demo runs */
}

void interactive_mov(Camera *camera, float dt) {
    if (!demoSystem.debug)
        return;

    int mx = 0, my = 0;
    uint8_t buttons = freecam_mouseState(&mx, &my);
    freecam_mouseWarp(FREECAM_REST_X, FREECAM_REST_Y);
    if (mx != FREECAM_REST_X || my != FREECAM_REST_Y)
        camera_axis_mov(camera, FREECAM_REST_X - mx, FREECAM_REST_Y - my);

    if (key_held(' ') || (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))) {
        freecam_print(camera);
        demoSystem.keys[' '] = 0; /* a press prints once, a held button every frame */
    }

    freecam_drive(camera, &accel, 'g', 'b', dt, camera_front_mov);
    freecam_drive(camera, &accel_strafe, 'n', 'v', dt, camera_strafe_mov);

    freecam_nudge(&camera->target.x, 'u', 'j', dt);
    freecam_nudge(&camera->target.y, 'i', 'k', dt);
    freecam_nudge(&camera->target.z, 'o', 'l', dt);
}
