/*
 * quietglass.cpp - the scene section `quietglass`.
 *
 * A hand-built scene rather than a general effect: a sphere-mapped glass
 * sculpture in a sky of five slowly turning copies of a cloud skybox, a
 * cluster of spinning flares and three glowing rings at its centre, and 499
 * further flare clusters scattered around it, all shimmering in colour. The
 * camera flies along the section's spline (location, angles, target), with
 * the free camera on top in debug mode.
 *
 * The type's preload builds everything once, into one record that all
 * quietglass sections share; the particle positions come from myRand, so
 * they are the same on every run. Apart from the camera the animation
 * follows the demo time, not the section's: a section that starts later
 * shows the scene as it is at that moment.
 */
#include "sections/quietglass.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "kernel/registry.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/mesh3ds.h"
#include "scene/random.h"

#include <GL/gl.h>
#include <math.h>

#define QUIETGLASS_TEXTURES "data/quietglass/textures/"

#define QUIETGLASS_NO_SPLINE                                                                       \
    "quietglass: a camera spline is needed (9 channels: location xyz, angles xyz, target xyz)"

QuietglassScene quietglassScene;

/* Magnitude 0 to 99.9 in steps of 0.1, times +sin 1 or -sin 1: two draws,
 * the magnitude first. */
static float scattered(void) {
    uint32_t magnitude = myRand();
    uint32_t sign = myRand();
    return (float)((magnitude % 1000) * 0.1 * sin(pow(-1.0, (double)(sign & 1))));
}

void preload_quietglass(void) {
    QuietglassScene *q = &quietglassScene;

    q->quietglass = kit_loadModel("data/quietglass/models/", "quietglass.3d");
    q->skybox = kit_skybox(QUIETGLASS_TEXTURES "cloudskybox.jpg", 3, 0);
    q->tex_halo = kit_loadImage(QUIETGLASS_TEXTURES "electronicflareblack.jpg", TEX_MODULATE);
    q->tex_quietglass = kit_loadImage(QUIETGLASS_TEXTURES "fractalreflections2.jpg", TEX_MODULATE);
    q->tex_circle = kit_loadImage(QUIETGLASS_TEXTURES "circle.jpg", TEX_MODULATE);

    Camera *cam = kit_holdCamera(camera_init(1));
    camera_fov_aspect(cam, 60.0f, glDriver.aspect);
    camera_roll(cam, 0.0f);
    cam->znear = 0.001f;
    cam->zfar = 100.0f;
    camera_locate(cam, 0.0f, 0.0f, 2.0f);
    camera_angle(cam, 0.0f, 0.0f, 0.0f);
    camera_target(cam, 0.0f, 0.0f, 0.0f);
    q->cam = cam;

    ParticleSystem *particles = kit_particleSystem(QUIETGLASS_PARTICLES, 1.0f);
    kit_particleTexture(particles, tex_loadShared(QUIETGLASS_TEXTURES "electronicflareblack.jpg", 0));
    for (int i = 0; i < QUIETGLASS_PARTICLES; i++) {
        particles->pool[i].active = 1;
        float x = scattered();
        float y = scattered();
        float z = scattered();
        particle_position(particles, i, x, y, z);
        particle_speed(particles, i, 0.0f, 0.0f, 0.0f);
        particle_acceleration(particles, i, 0.0f, 0.0f, 0.0f);
        particles->pool[i].textureSlot = 0;
    }
    particlesystem_load(particles);
    q->particles = particles;

    rect3d_init(&q->rect3d_halo, q->tex_halo, 3.0f, 3.0f);
    rect3d_init(&q->rect3d_circle, q->tex_circle, 2.0f, 2.0f);
}

void load_quietglass(void) {
    /* The render would read spline 0 unchecked and leave missing channels
     * undefined: refuse such sections before the demo starts. */
    kit_requireCount(KIT_SPLINES, KIT_AT_LEAST, 1, QUIETGLASS_NO_SPLINE);
    const Motion *spline = mySection->splines[0];
    if (!spline)
        dkernel_error(QUIETGLASS_NO_SPLINE);
    if (spline->channels < QUIETGLASS_CHANNELS)
        dkernel_error("quietglass: the camera spline '%s' has %d channels, %d are needed "
                      "(location xyz, angles xyz, target xyz)",
                      mySection->splineFiles[0], spline->channels, QUIETGLASS_CHANNELS);
}

void init_quietglass(void) {}

/* A halo cluster: six flares, each turned further than the last (the
 * rotations accumulate); the angles are these factors times the phase. */
static const struct {
    float factor, x, y, z;
} clusterTurns[6] = {{100.0f, 1.0f, 1.0f, 1.0f},   {100.0f, -0.75f, 0.5f, 2.0f},
                     {100.0f, -2.0f, 0.5f, 0.75f}, {-29.0f, 0.9f, -0.23f, 0.8f},
                     {-80.0f, -0.6f, 0.5f, 2.0f},  {-52.0f, -1.0f, 3.35f, 0.5f}};

/* The centre's cluster, turned on the modelview matrix. */
static void halo_cluster(float x) {
    for (const auto &turn : clusterTurns) {
        glRotatef(turn.factor * x, turn.x, turn.y, turn.z);
        rect3d_render(&quietglassScene.rect3d_halo);
    }
}

/* The outer clusters are 2994 flares a frame. Turned on the modelview
 * matrix each would be a draw of its own, and a software renderer spends
 * more on the draws than on their pixels; so their corners are carried
 * through the same rotations here and all of them go in one batch. */
struct Xform {
    double m[16]; /* column-major, as OpenGL keeps matrices */
};

static void xform_identity(Xform *t) {
    for (int k = 0; k < 16; k++)
        t->m[k] = (k % 5 == 0) ? 1.0 : 0.0;
}

/* t = t x r, as glMultMatrix does. */
static void xform_multiply(Xform *t, const double *r) {
    Xform out;
    for (int column = 0; column < 4; column++)
        for (int row = 0; row < 4; row++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += t->m[k * 4 + row] * r[column * 4 + k];
            out.m[column * 4 + row] = sum;
        }
    *t = out;
}

/* The matrix of glRotatef. */
static void xform_rotate(Xform *t, float degrees, float ax, float ay, float az) {
    double length = sqrt((double)ax * ax + (double)ay * ay + (double)az * az);
    if (length == 0.0)
        return;
    double x = ax / length, y = ay / length, z = az / length;
    double a = degrees * (M_PI / 180.0), c = cos(a), s = sin(a), d = 1.0 - c;
    const double r[16] = {x * x * d + c,
                          y * x * d + z * s,
                          x * z * d - y * s,
                          0.0,
                          x * y * d - z * s,
                          y * y * d + c,
                          y * z * d + x * s,
                          0.0,
                          x * z * d + y * s,
                          y * z * d - x * s,
                          z * z * d + c,
                          0.0,
                          0.0,
                          0.0,
                          0.0,
                          1.0};
    xform_multiply(t, r);
}

static void xform_translate(Xform *t, float x, float y, float z) {
    const double r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    xform_multiply(t, r);
}

/* One cluster's corners, inside an open batch of quads. */
static void halo_cluster_batched(Xform *t, float x) {
    const Rect3d *halo = &quietglassScene.rect3d_halo;
    for (const auto &turn : clusterTurns) {
        xform_rotate(t, turn.factor * x, turn.x, turn.y, turn.z);
        const double *m = t->m;
        for (int k = 0; k < 4; k++) {
            const float *v = halo->vertex[k];
            glTexCoord2fv(halo->texcoord[k]);
            glVertex3d(m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                       m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                       m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]);
        }
    }
}

/* A fresh random number from 0 to 99. */
static double draw100(void) {
    return (double)(myRand() % 100);
}

void render_quietglass(void) {
    QuietglassScene *q = &quietglassScene;
    Camera *cam = q->cam;
    const float T = demoSystem.runTime;

    float key[MOTION_MAX_CHANNELS];
    MotionCalcStep(mySection->splines[0], key, mySection->localTime);
    camera_setKey(cam, key);
    interactive_mov(cam, demoSystem.frameTime);
    camera_glprojection(cam);
    camera_glmatrix(cam);

    /* Five sky copies at a fifth each; the sky's texture replaces the
     * colour, so only its alpha counts. */
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glColor4f(0.0f, 0.0f, 0.2f, 0.2f);
    for (int k = 0; k < 5; k++) {
        glPushMatrix();
        glRotatef(T + 26.0f * (float)k, 1.0f, 1.0f, 1.0f);
        skybox_render(q->skybox, cam);
        glPopMatrix();
    }
    glDisable(GL_BLEND);

    double r1 = draw100();
    double r2 = draw100();
    q->red = (float)(0.6 + 0.01 * sin(10.0 * T));
    q->green = (float)(0.6 + 0.01 * sin(30.0 * T + 0.01 * r1));
    q->blue = (float)(0.8 + 0.2 * sin(200.0 * T + 0.01 * r2));
    glColor4f(q->red, q->green, q->blue, 1.0f);

    glPushMatrix();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    tex_bind(q->tex_quietglass);
    glScalef(0.6f, 0.6f, 0.6f);
    render_env3ds(q->quietglass, 1.0f);
    glPopMatrix();

    /* The centre glows through the glass. */
    glColor4f(0.2f, 0.2f, 0.4f, 0.7f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    halo_cluster(T);
    glPopMatrix();

    glPushMatrix();
    glRotatef(25.0f * T + 10.0f, 1.0f, 1.0f, 1.0f);
    rect3d_render(&q->rect3d_circle);
    glRotatef(35.0f * T + 20.0f, -0.75f, 0.5f, 2.0f);
    rect3d_render(&q->rect3d_circle);
    glRotatef(75.0f * T + 50.0f, -2.0f, 0.5f, 0.75f);
    rect3d_render(&q->rect3d_circle);
    glPopMatrix();

    glEnable(GL_DEPTH_TEST);

    /* Particle 0 stands at the centre's place in the list and gets none. */
    tex_bind(q->rect3d_halo.texture);
    glBegin(GL_QUADS);
    for (int i = 1; i < q->particles->count; i++) {
        double s1 = draw100();
        double s2 = draw100();
        double s3 = draw100();
        q->red = (float)(0.8 + 0.1 * sin(10.0 * T));
        q->green = (float)(0.8 + 0.1 * sin(30.0 * T + 0.01 * s1));
        q->blue = (float)(0.8 + 0.2 * sin(20.0 * T + 0.01 * s2));
        q->alpha = (float)(0.2 + 0.1 * sin(800.0 * T + 0.01 * s3));
        glColor4f(q->red, q->green, q->blue, q->alpha);

        const Vector *p = &q->particles->pool[i].position;
        float phase = 0.01f * (float)i * T;
        Xform t;
        xform_identity(&t);
        xform_rotate(&t, -phase, 1.0f, -0.5f, 0.75f);
        xform_translate(&t, p->x, p->y, p->z);
        halo_cluster_batched(&t, phase);
    }
    glEnd();

    glDisable(GL_BLEND);
}

void end_quietglass(void) {}
