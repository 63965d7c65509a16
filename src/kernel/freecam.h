/*
 * freecam.h - the free camera: fly a camera by hand in debug mode.
 *
 * The mouse turns the camera, g/b and n/v push it forwards and sideways with
 * some inertia, u/j, i/k and o/l nudge the point it looks at, and the space
 * bar or the left mouse button prints the camera as one camera-spline key.
 * Camera sections without a spline call interactive_mov once per frame,
 * before they load their camera into OpenGL; outside debug mode it does
 * nothing.
 */
#ifndef DEMO_KERNEL_FREECAM_H
#define DEMO_KERNEL_FREECAM_H

#include <stdint.h>

struct Camera;

/* Speeds in scene units per second, kept across frames, cameras and
 * restarts: a camera drifts on for a few frames after its key is released. */
extern float accel;        /* along the view direction */
extern float accel_strafe; /* along the camera's right axis */

void interactive_mov(Camera *camera, float dt);

/* Turns by mouse offsets in pixels: 1/16 degree each, pitch held to +-90. */
void camera_axis_mov(Camera *camera, int dx, int dy);
/* Moves location and target forwards (along -back) by `distance`. */
void camera_front_mov(Camera *camera, float distance);
/* Moves location and target along `right` by `distance`. */
void camera_strafe_mov(Camera *camera, float distance);

/* The mouse, through SDL by default; tests without a window swap these. */
typedef uint8_t (*FreecamMouseState)(int *x, int *y);
typedef void (*FreecamMouseWarp)(uint16_t x, uint16_t y);
extern FreecamMouseState freecam_mouseState;
extern FreecamMouseWarp freecam_mouseWarp;

#endif
