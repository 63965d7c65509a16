/*
 * camera.h - perspective cameras and the unit-square 2D view.
 *
 * A camera section flies a camera, loads it into OpenGL and publishes it in
 * `demoSystem.camera`; the free camera moves it along the axes that loading
 * it read back. 2D effects bracket their drawing with camera_set2d and
 * camera_restore.
 */
#ifndef DEMO_SCENE_CAMERA_H
#define DEMO_SCENE_CAMERA_H

#include "scene/math.h"

struct Camera {
    void *extra;        /* owned block, released by camera_free */
    unsigned char type; /* 0: angle camera, otherwise target camera */
    Vector location;
    Vector target;
    float roll;
    Vector pan;
    Vector angle;
    Matrix matrix; /* software view matrix, scaled for projection */
    Matrix inverse;
    Vector back; /* view axes in world space, read back from OpenGL */
    Vector up;
    Vector right;
    float fov; /* vertical, degrees */
    float aspect;
    float znear;
    float zfar;
};

Camera *camera_init(int type);
/* A target camera at (0, 0, 5) looking at (0, 0, -100), roll 0, fov 90, the
 * driver's aspect, planes 0.1 and 1000: a camera section's start view. */
Camera *camera_initDefault(void);
void camera_free(Camera *camera);

void camera_locate(Camera *camera, float x, float y, float z);
void camera_target(Camera *camera, float x, float y, float z);
void camera_roll(Camera *camera, float roll);
void camera_pan(Camera *camera, float x, float y, float z);
void camera_angle(Camera *camera, float x, float y, float z);
void camera_fov_aspect(Camera *camera, float fov, float aspect);
void camera_zplanes(Camera *camera, float znear, float zfar);
/* Location, angles and target from channels 0 to 8 of a camera spline key,
 * in the free camera's printed order. */
void camera_setKey(Camera *camera, const float *key);

/* Leaves the projection matrix current. */
void camera_glprojection(const Camera *camera);
/* Leaves the modelview matrix current and updates back, up and right. */
void camera_glmatrix(Camera *camera);
/* Pushes both matrices and sets a unit orthographic view, (0, 0) lower left. */
void camera_set2d(void);
/* Undoes one camera_set2d. */
void camera_restore(void);
/* The origin and the unit axes in the current matrices: a white point and
 * red, green and blue lines; the current colour is left blue. */
void camera_drawAxes(void);

/* Software forms of the view; no OpenGL calls. */
void camera_matrix(Camera *camera);
void camera_matrix_angles(Camera *camera);
void camera_matrix_lookeye(Camera *camera);

#endif
