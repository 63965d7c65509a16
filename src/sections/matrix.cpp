/*
 * matrix.cpp - the matrix generators `genImageMatrix`, `gen3Dmatrix` and
 * `genParticleMatrix`.
 *
 * Each draws a chain of copies of one object, every copy placed from the one
 * before by the same step, so that the chain grows into a row, a spiral or a
 * tunnel as the step changes over time. The image and model chains multiply a
 * transform spline onto the modelview matrix after every copy; the particle
 * chain adds a step in spherical coordinates to the previous particle's
 * position. Nothing is kept from frame to frame: a frame's picture depends on
 * the local time alone. Each pushes what it changes and puts back the common
 * render state; the colour, the bound texture and the blend function stay as
 * last set.
 */
#include "sections/matrix.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "scene/mesh3ds.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

static ImageMatrixState *localImage;
static ParticleMatrixState *localParticles;
static Matrix3dState *local3d;

/* Saturation mode 0 adds the copies up towards white; 1 lays them over. */
static void blend_saturation(int saturation) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, saturation ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
}

/* Param `index` must be 0 or 1; returns it as an int. */
static int zero_or_one(int index, const char *what, const char *type) {
    float value = mySection->params[index];
    if (value != 0.0f && value != 1.0f)
        dkernel_error("Invalid parameter for %s in %s: %f", what, type, value);
    return (int)value;
}

/* ---------------------------------------------------------------------------
 * genImageMatrix
 * ------------------------------------------------------------------------- */

void preload_genImageMatrix(void) {}

void load_genImageMatrix(void) {
    localImage = kit_newPrivate<ImageMatrixState>("an image matrix section");
    kit_requireCount(KIT_SPLINES, KIT_EXACTLY, 3, "ImageMatrix needs three splines to work, not %i",
                     mySection->splineCount);
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1,
                     "genImageMatrix: a string naming the image file is needed");
    kit_requireChannels(0, 9);
    kit_requireChannels(1, 9);
    kit_requireChannels(2, 4);
    kit_requireAtMost("genImageMatrix", "copies", mySection->params[0], MATRIX_MAX_COPIES);

    int modulate = zero_or_one(1, "texture modulation", "ImageMatrix");
    localImage->saturation = zero_or_one(2, "texture saturation mode", "ImageMatrix");
    int bits = TEX_LINEAR | TEX_CLAMP | (modulate ? TEX_MODULATE : 0);
    localImage->texture = kit_loadImage(mySection->strings[0], bits);
    const Texture *image = tex_array[localImage->texture];
    rect3d_init(&localImage->rect, localImage->texture, (float)image->width, (float)image->height);
}

void init_genImageMatrix(void) {}

void render_genImageMatrix(void) {
    localImage = kit_private<ImageMatrixState>();
    const float t = mySection->localTime;
    const float copies = mySection->params[0];

    glDisable(GL_DEPTH_TEST);
    blend_saturation(localImage->saturation);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    kit_transform(mySection->splines[0], t, KIT_TRANSLATE_FIRST);

    float step[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(mySection->splines[1], step, t);
    float colour[MOTION_MAX_CHANNELS] = {0};
    for (int i = 0; (float)i < copies; i++) {
        AxisDrawing();
        /* Copy i shows the colour's course up to now, copy 0 its start. */
        MotionCalcStep(mySection->splines[2], colour, (float)i * t / copies);
        glColor4f(colour[0], colour[1], colour[2], colour[3]);
        rect3d_render(&localImage->rect);
        kit_applyTransform(step, KIT_TRANSLATE_FIRST);
    }

    glPopMatrix();
    kit_endBlend();
}

void end_genImageMatrix(void) {}

/* ---------------------------------------------------------------------------
 * genParticleMatrix
 * ------------------------------------------------------------------------- */

void preload_genParticleMatrix(void) {}

void load_genParticleMatrix(void) {
    localParticles = kit_newPrivate<ParticleMatrixState>("a particle matrix section");
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1,
                     "genParticleMatrix: a string naming the particle image is needed");
    kit_requireCount(KIT_SPLINES, KIT_AT_LEAST, 3,
                     "genParticleMatrix: three splines are needed (first particle, step, colour)");
    kit_requireChannels(0, 3);
    kit_requireChannels(1, 4);
    kit_requireChannels(2, 4);

    /* Fewer than one particle (or no number) makes an empty chain. */
    float wanted = truncf(mySection->params[0]);
    kit_requireAtMost("genParticleMatrix", "particles", wanted, MATRIX_MAX_PARTICLES);
    int count = wanted >= 1.0f ? (int)wanted : 0;

    ParticleSystem *system = kit_particleSystem(count, 1.0f);
    localParticles->system = system;
    /* The picture is shared: its settings are asked for with it, and the
     * value is checked after the picture, as always. */
    int bits = mySection->params[1] == 1.0f ? TEX_MODULATE : 0;
    kit_particleTexture(system, tex_loadShared(mySection->strings[0], bits));
    for (int i = 0; i < count; i++) {
        system->pool[i].active = 1;
        particle_color(system, i, 1.0f, 1.0f, 1.0f, 1.0f);
        system->pool[i].textureSlot = 0;
    }
    zero_or_one(1, "texture modulation", "ParticleMatrix");
    particlesystem_load(system);
    localParticles->saturation = zero_or_one(2, "texture saturation mode", "ParticleMatrix");
}

void init_genParticleMatrix(void) {}

/* One step of the chain: L along the direction a degrees of azimuth (about y,
 * from +z towards +x) and b degrees of elevation. Double precision, so that a
 * long chain drifts no more than the stored floats do. */
static void chain_step(Vector *next, const Vector *previous, float length, float a, float b) {
    double azimuth = (double)a * 3.141592654 / 180.0;
    double elevation = (double)b * 3.141592654 / 180.0;
    next->x = (float)((double)previous->x + (double)length * cos(elevation) * sin(azimuth));
    next->y = (float)((double)previous->y + (double)length * sin(elevation));
    next->z = (float)((double)previous->z + (double)length * cos(elevation) * cos(azimuth));
}

void render_genParticleMatrix(void) {
    localParticles = kit_private<ParticleMatrixState>();
    ParticleSystem *system = localParticles->system;
    const float t = mySection->localTime;

    glDisable(GL_DEPTH_TEST);
    blend_saturation(localParticles->saturation);
    AxisDrawing();

    float value[MOTION_MAX_CHANNELS] = {0};
    if (system->count >= 1) {
        MotionCalcStep(mySection->splines[0], value, t);
        particle_position(system, 0, value[0], value[1], value[2]);
    }
    MotionCalcStep(mySection->splines[1], value, t);
    const float length = value[0], azimuth = value[1], elevation = value[2];
    for (int i = 1; i < system->count; i++)
        chain_step(&system->pool[i].position, &system->pool[i - 1].position, length,
                   (float)i * azimuth, (float)i * elevation);
    system->size = value[3];

    MotionCalcStep(mySection->splines[2], value, t);
    for (int i = 0; i < system->count; i++)
        particle_color(system, i, value[0], value[1], value[2], value[3]);
    particle_render(system);

    kit_endBlend();
}

void end_genParticleMatrix(void) {}

/* ---------------------------------------------------------------------------
 * gen3Dmatrix
 * ------------------------------------------------------------------------- */

void preload_gen3Dmatrix(void) {}

void load_gen3Dmatrix(void) {
    local3d = kit_newPrivate<Matrix3dState>("a 3D matrix section");
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 4,
                     "gen3Dmatrix: four strings are needed (environment image, model folder, "
                     "model file, drawing mode)");
    kit_requireCount(KIT_SPLINES, KIT_AT_LEAST, 2,
                     "gen3Dmatrix: two splines are needed (chain placement, step)");
    kit_requireChannels(0, 9);
    kit_requireChannels(1, 9);
    kit_requireAtMost("gen3Dmatrix", "copies", mySection->params[0], MATRIX_MAX_COPIES);

    local3d->model = kit_loadModel(mySection->strings[1], mySection->strings[2]);
    local3d->texture = kit_loadImage(mySection->strings[0], 0);
}

void init_gen3Dmatrix(void) {}

void render_gen3Dmatrix(void) {
    local3d = kit_private<Matrix3dState>();
    const float *p = mySection->params;
    const float t = mySection->localTime;
    const float copies = p[0];
    const char *mode = mySection->strings[3];

    gldrv_SetBlendingMode(p[1], p[2]);
    float step[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(mySection->splines[1], step, t);

    if (strcmp(mode, "Environment") == 0) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        kit_transform(mySection->splines[0], t, KIT_TRANSLATE_FIRST);
        for (int i = 0; (float)i < copies; i++) {
            AxisDrawing();
            tex_bind(local3d->texture);
            render_env3ds(local3d->model, 1.0f);
            kit_applyTransform(step, KIT_TRANSLATE_FIRST);
        }
        glPopMatrix();
        glDisable(GL_BLEND);
    } else if (strcmp(mode, "Color") == 0) {
        const bool over = p[6] == 1.0f;
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        kit_transform(mySection->splines[0], t, KIT_TRANSLATE_FIRST);
        glColor4f(p[3], p[4], p[5], 1.0f);
        if (over)
            glDisable(GL_DEPTH_TEST);
        for (int i = 0; (float)i < copies; i++) {
            AxisDrawing();
            /* The debug axes turn texturing back on and leave their blue. */
            if (demoSystem.debug) {
                glDisable(GL_TEXTURE_2D);
                glColor4f(p[3], p[4], p[5], 1.0f);
            }
            render_fast3ds(local3d->model, 1.0f);
            kit_applyTransform(step, KIT_TRANSLATE_FIRST);
        }
        if (over)
            glEnable(GL_DEPTH_TEST);
        glPopMatrix();
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
    }
    /* Any other word draws nothing and leaves the blending of its codes. */
}

void end_gen3Dmatrix(void) {}

void check_gen3Dmatrix(void) {
    gldrv_checkBlendingMode(mySection->params[1], mySection->params[2]);
}
