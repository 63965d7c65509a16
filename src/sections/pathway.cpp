/*
 * pathway.cpp - the pathway `genPathway` and the macro box `genMacroBox`.
 *
 * A pathway leaves a trail of additive particles behind an emitter that
 * follows spline 0: particle i is released once the section's time reaches
 * i / rate, where the emitter was at that time, and then drifts under its own
 * small random acceleration. A macro box draws copies of a one-picture box
 * around the eye, each turned on the projection matrix by its own growing
 * angle, fading between two opacities; it loads the camera's matrices again
 * afterwards.
 */
#include "sections/pathway.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "scene/particle.h"
#include "scene/quads.h"
#include "scene/random.h"

#include <GL/gl.h>
#include <stdint.h>

/* ---------------------------------------------------------------------------
 * genPathway
 * ------------------------------------------------------------------------- */

static PathwayState *local;

void preload_genPathway(void) {}

void load_genPathway(void) {
    const float *param = mySection->params;
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 5, "Script: five floats are needed in pathway");
    if (!(param[0] > 0.0f))
        dkernel_error("Script: the pathway rate must be above 0");
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1,
                     "genPathway: a string naming the particle texture is needed");
    kit_requireCount(KIT_SPLINES, KIT_AT_LEAST, 1,
                     "genPathway: a spline for the emitter path is needed");
    kit_requireAllChannels(3);
    float count = param[0] * mySection->duration;
    kit_requireAtMost("genPathway", "particles (rate x duration)", count, PATHWAY_MAX_PARTICLES);

    local = kit_newPrivate<PathwayState>("a pathway section");
    local->texture = kit_loadImage(mySection->strings[0], TEX_MODULATE);
    local->system = kit_particleSystem(count > 0.0f ? (int)count : 0, param[1]);
    kit_particleTexture(local->system, local->texture);
}

/* -1 or +1 from the lowest bit, then a magnitude below 100: the order of the
 * draws is part of what a seed gives. */
static float random_acceleration(void) {
    float sign = (myRand() & 1) ? -1.0f : 1.0f;
    uint32_t magnitude = myRand() % 100;
    return sign * 0.002f * (float)magnitude;
}

void init_genPathway(void) {
    local = kit_private<PathwayState>();
    const float *param = mySection->params;
    ParticleSystem *system = local->system;
    for (int i = 0; i < system->count; i++) {
        particle_color(system, i, param[2], param[3], param[4], 1.0f);
        particle_position(system, i, 0.0f, 0.0f, 0.0f);
        particle_speed(system, i, 0.0f, 0.0f, 0.0f);
        float x = random_acceleration();
        float y = random_acceleration();
        float z = random_acceleration();
        particle_acceleration(system, i, x, y, z);
        system->pool[i].active = 0;
        system->pool[i].life = 1000.0f;
        system->pool[i].textureSlot = 0;
    }
    /* The first frame steps by the local time itself. */
    local->lastTime = 0.0f;
}

/* The release walk from particle *i at release time *s up to time t: every
 * particle whose time has come is released where the emitter was then;
 * release times are summed in single precision, as the frames see them. */
static void release_upTo(int *i, float *s, float t) {
    ParticleSystem *system = local->system;
    float step = 1.0f / mySection->params[0];
    float value[MOTION_MAX_CHANNELS] = {0};
    for (; !(*s > t) && *i < system->count; (*i)++, *s += step) {
        MotionCalcStep(mySection->splines[0], value, *s);
        local->emitter[0] = value[0];
        local->emitter[1] = value[1];
        local->emitter[2] = value[2];
        Particle *particle = &system->pool[*i];
        if (!particle->active) {
            particle->active = 1;
            particle_position(system, *i, value[0], value[1], value[2]);
        }
    }
}

/* Every frame walks again from the first particle. */
static void pathway(float t) {
    int i = 0;
    float s = 0.0f;
    release_upTo(&i, &s, t);
}

void render_genPathway(void) {
    local = kit_private<PathwayState>();
    float t = mySection->localTime;
    pathway(t);
    AxisDrawing();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particle_update(t - local->lastTime, local->system);
    particle_render(local->system);
    local->lastTime = t;
    glDisable(GL_BLEND);
    glPopMatrix();
}

void end_genPathway(void) {}

/* The frames of a play from the section's start, one recording step apart:
 * each releases what its time has reached, then moves everything released.
 * The release walk goes on from where the last step left it, with the same
 * summed release times as pathway(). */
void catchUp_genPathway(float localTime) {
    local = kit_private<PathwayState>();
    ParticleSystem *system = local->system;
    float frame = 1.0f / demoSystem.record_fps;
    float s = 0.0f;
    int i = 0;
    float t = local->lastTime;
    while (t < localTime) {
        float next = t + frame;
        if (!(next < localTime))
            next = localTime;
        release_upTo(&i, &s, next);
        particle_update(next - t, system);
        t = next;
    }
    local->lastTime = t;
}

/* ---------------------------------------------------------------------------
 * genMacroBox
 * ------------------------------------------------------------------------- */

void preload_genMacroBox(void) {}

void load_genMacroBox(void) {
    const float *param = mySection->params;
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 3,
                     "Script: three params are needed in genMacrobox section");
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1,
                     "genMacroBox: a string naming the box image is needed");
    kit_requireAtMost("genMacroBox", "boxes", param[0], MACROBOX_MAX_BOXES);

    MacroBoxState *state = kit_newPrivate<MacroBoxState>("a macro box section");
    state->box = kit_skybox(mySection->strings[0], 3, 0);
    state->boxes = param[0] > 0.0f ? (int)param[0] : 0;
    state->alphaStart = param[1];
    state->alphaEnd = param[2];
    state->fallback = kit_holdCamera(camera_initDefault());
}

void init_genMacroBox(void) {}

void render_genMacroBox(void) {
    MacroBoxState *state = kit_private<MacroBoxState>();
    float t = mySection->localTime;
    /* Without a camera section below, the camera section's own start view,
     * loaded as that section would have. */
    Camera *camera = demoSystem.camera;
    if (!camera) {
        camera = state->fallback;
        camera_glprojection(camera);
        camera_glmatrix(camera);
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    float alpha = kit_sweep(state->alphaStart, state->alphaEnd, t, mySection->duration);
    glColor4f(0.0f, 0.0f, 0.0f, alpha);
    /* At no opacity every box adds nothing (and writes no depth): skip them. */
    for (int i = 0; !(alpha <= 0.0f) && i < state->boxes; i++) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        /* On the projection, after the view: the axis stays fixed to the eye. */
        glRotatef((float)(26 * i) + t, 1.0f, 2.0f, 0.0f);
        skybox_render(state->box, camera);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    camera_glprojection(camera);
    camera_glmatrix(camera);
    glDisable(GL_BLEND);
}

void end_genMacroBox(void) {}
