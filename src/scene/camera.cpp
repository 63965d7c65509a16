/*
 * camera.cpp - camera records, their OpenGL view and the 2D unit view.
 */
#include "scene/camera.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdlib.h>

#include "base/error.h"
#include "gl/gldrv.h"

// Creates camera records, sets their fields and turns them into a view in one of two ways. The
// OpenGL path is camera_glprojection plus camera_glmatrix, which builds the modelview on the GL
// stack and reads it back into right, up and back. The software path is camera_matrix, which
// builds the view in `matrix`, folds in the projection scaling and stores its inverse. Type 0 is
// driven by angles and location; any other type uses location, target and pan through a look-at.
// camera_init zeroes the record with calloc and sets planes of 0.1 and 100.
Camera *camera_init(int type) {
    Camera *camera = (Camera *)calloc(1, sizeof(Camera));
    if (camera == NULL)
        dkernel_error("Out of memory creating a camera");
    camera->type = (unsigned char)type;
    camera->znear = 0.1f;
    camera->zfar = 100.0f;
    return camera;
}

Camera *camera_initDefault(void) {
    // Type 1 makes a target camera; the later camera_zplanes call replaces camera_init's far plane
    // of 100 with 1000.
    Camera *camera = camera_init(1);
    camera_target(camera, 0.0f, 0.0f, -100.0f);
    camera_locate(camera, 0.0f, 0.0f, 5.0f);
    camera_roll(camera, 0.0f);
    camera_fov_aspect(camera, 90.0f, glDriver.aspect);
    camera_zplanes(camera, 0.1f, 1000.0f);
    return camera;
}

void camera_free(Camera *camera) {
    if (camera == NULL)
        return;
    // calloc left `extra` NULL for cameras never given a block, and free accepts NULL.
    free(camera->extra);
    free(camera);
}

static void set_vector(Vector *v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
}

void camera_locate(Camera *camera, float x, float y, float z) {
    set_vector(&camera->location, x, y, z);
}

void camera_target(Camera *camera, float x, float y, float z) {
    set_vector(&camera->target, x, y, z);
}

// The key must hold at least nine floats: 0 to 2 location, 3 to 5 angles, 6 to 8 target.
void camera_setKey(Camera *camera, const float *key) {
    camera_locate(camera, key[0], key[1], key[2]);
    camera_angle(camera, key[3], key[4], key[5]);
    camera_target(camera, key[6], key[7], key[8]);
}

void camera_roll(Camera *camera, float roll) {
    camera->roll = roll;
}

void camera_pan(Camera *camera, float x, float y, float z) {
    set_vector(&camera->pan, x, y, z);
}

void camera_angle(Camera *camera, float x, float y, float z) {
    set_vector(&camera->angle, x, y, z);
}

void camera_fov_aspect(Camera *camera, float fov, float aspect) {
    camera->fov = fov;
    camera->aspect = aspect;
}

void camera_zplanes(Camera *camera, float znear, float zfar) {
    camera->znear = znear;
    camera->zfar = zfar;
}

void camera_glprojection(const Camera *camera) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera->fov, camera->aspect, camera->znear, camera->zfar);
}

void camera_glmatrix(Camera *camera) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL post-multiplies, so this first translation is applied to points last, after the
    // rotations: an angle camera's pan shifts the view in eye space.
    if (camera->type == 0)
        glTranslatef(-camera->pan.x, -camera->pan.y, -camera->pan.z);
    if (camera->roll != 0.0f)
        glRotatef(-camera->roll, 0.0f, 0.0f, 1.0f);
    // Points see location first, then Y, Z and X in that order, and roll last.
    glRotatef(-camera->angle.x, 1.0f, 0.0f, 0.0f);
    glRotatef(-camera->angle.z, 0.0f, 0.0f, 1.0f);
    glRotatef(-camera->angle.y, 0.0f, 1.0f, 0.0f);
    if (camera->type == 0) {
        glTranslatef(-camera->location.x, -camera->location.y, -camera->location.z);
    } else {
        Vector eye, centre;
        // A target camera adds pan to both eye and centre, which slides the whole view through
        // world space without turning it.
        vector_add(&camera->location, &camera->pan, &eye);
        vector_add(&camera->target, &camera->pan, &centre);
        gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0.0, 1.0, 0.0);
    }

    // The matrix is column-major, so elements 0, 4 and 8 form the first row of the rotation part:
    // the world direction of the eye's x axis, and likewise for y and z.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    set_vector(&camera->right, m[0], m[4], m[8]);
    set_vector(&camera->up, m[1], m[5], m[9]);
    set_vector(&camera->back, m[2], m[6], m[10]);
}

void camera_set2d(void) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Pops modelview and then projection, and ends with modelview current, as camera_set2d does.
void camera_restore(void) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void camera_drawAxes(void) {
    // Texturing is off while the coloured markers draw and is switched on at the end whatever its
    // earlier state; point size and line width go back to 1.
    glDisable(GL_TEXTURE_2D);
    glPointSize(5.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    glPointSize(1.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 1.0f);
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_TEXTURE_2D);
}

void camera_matrix_angles(Camera *camera) {
    Matrix *m = &camera->matrix;
    matrix_id(m);
    // Row-vector order: a point is translated by minus the location, then turned about Z, Y and
    // finally X plus roll.
    matrix_translate(m, -camera->location.x, -camera->location.y, -camera->location.z);
    matrix_zrotation(m, camera->angle.z);
    if (camera->angle.y != 0.0f)
        matrix_yrotation(m, camera->angle.y);
    matrix_xrotation(m, camera->angle.x + camera->roll);

    Matrix n;
    matrix_id(&n);
    matrix_zrotation(&n, camera->angle.z);
    matrix_xrotation(&n, camera->angle.x);
    // These are columns of the rotation, the world directions whose dot product with a point gives
    // its eye x, y and z.
    set_vector(&camera->right, n.m[0], n.m[4], n.m[8]);
    set_vector(&camera->up, n.m[1], n.m[5], n.m[9]);
    set_vector(&camera->back, n.m[2], n.m[6], n.m[10]);
}

void camera_matrix_lookeye(Camera *camera) {
    Vector d, u, r;
    // Yields location minus target, so d points from the target back to the eye and serves as the
    // back axis.
    vector_sub(&camera->target, &camera->location, &d); /* location - target */
    vector_normalize(&d);
    const Vector worldUp = {0.0f, 0.0f, 1.0f};
    Vector along;
    vector_scale(&d, vector_dotproduct(&worldUp, &d), &along);
    // Keeps the part of world Z that is perpendicular to d; if the target lies straight above or
    // below the eye, u has zero length and the axes are not finite.
    vector_sub(&along, &worldUp, &u); /* worldUp - along */
    vector_normalize(&u);
    vector_crossproduct(&u, &d, &r);
    vector_normalize(&r);

    float *o = camera->matrix.m;
    const float rows[4][4] = {
        {r.x, u.x, d.x, 0.0f},
        {r.y, u.y, d.y, 0.0f},
        {r.z, u.z, d.z, 0.0f},
        {-vector_dotproduct(&camera->location, &r), -vector_dotproduct(&camera->location, &u),
         -vector_dotproduct(&camera->location, &d), 1.0f},
    };
    // Element (r, c) goes to 4 * r + c, so r, u and d become columns and the last row holds minus
    // the location's projection on each axis.
    for (int i = 0; i < 16; i++)
        o[i] = rows[i / 4][i % 4];
    // Roll comes after the view transform, turning about the eye's own z axis.
    if (camera->roll != 0.0f)
        matrix_zrotation(&camera->matrix, camera->roll);
}

void camera_matrix(Camera *camera) {
    if (camera->type != 0)
        camera_matrix_lookeye(camera);
    else
        camera_matrix_angles(camera);

    // half = 90 - fov/2, so c is the cotangent of half the fov, using the same degree factor as
    // math.cpp: fov 90 gives c = 1, fov 60 gives about 1.732.
    float half = 90.0f - camera->fov * 0.5f;
    float c = (float)tan(half * 0.017453292519943295);
    float *o = camera->matrix.m;
    // With aspect 1 and a driver aspect of 1.333, yScale is -1.333, so the y column is both scaled
    // and flipped.
    float yScale = (-camera->aspect * c) * glDriver.aspect;
    for (int r = 0; r < 4; r++) {
        // Each row is scaled, the translation row included, so the scaling acts on the whole
        // eye-space result.
        o[4 * r + 0] *= c;
        o[4 * r + 1] *= yScale;
        o[4 * r + 2] *= -1.0f;
    }
    matrix_inverse(&camera->inverse, &camera->matrix);
}
