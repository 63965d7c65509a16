/*
 * particle.cpp - the particle system (see particle.h).
 */
#include "scene/particle.h"

#include "base/error.h"
#include "resources/texture.h"

#include <GL/gl.h>
#include <stdlib.h>

/* ---------------------------------------------------------------------------
 * Life cycle
 * ------------------------------------------------------------------------- */

ParticleSystem *particlesystem_init(int count, float size) {
    // The check runs before any allocation, so a negative count never reaches calloc.
    if (count < 0)
        dkernel_error("Particles: cannot make a system of %d particles", count);
    ParticleSystem *system = (ParticleSystem *)calloc(1, sizeof(ParticleSystem));
    /* calloc of nothing may give null: ask for one particle at least. */
    Particle *pool = (Particle *)calloc(count > 0 ? (size_t)count : 1, sizeof(Particle));
    if (!system || !pool)
        dkernel_error("Particles: out of memory for %d particles", count);
    // textures and textureCount stay zero from calloc, so load and end loop zero times until the
    // user fills in the list.
    system->pool = pool;
    system->count = count;
    system->size = size;
    return system;
}

void particlesystem_load(ParticleSystem *system) {
    for (int i = 0; i < system->textureCount; i++)
        tex_upload(system->textures[i]);
}

void particlesystem_end(ParticleSystem *system) {
    for (int i = 0; i < system->textureCount; i++)
        tex_free(system->textures[i]);
    // The texture ids are freed before the list that holds them; the list goes to free(), so it
    // must come from malloc or calloc.
    free(system->textures);
    free(system->pool);
    system->textures = NULL;
    system->pool = NULL;
}

/* ---------------------------------------------------------------------------
 * Setters
 * ------------------------------------------------------------------------- */

void particle_position(ParticleSystem *system, int index, float x, float y, float z) {
    // The braced assignment replaces all three components at once; the index is used as given,
    // without a bounds check.
    system->pool[index].position = {x, y, z};
}

void particle_speed(ParticleSystem *system, int index, float x, float y, float z) {
    system->pool[index].speed = {x, y, z};
}

void particle_acceleration(ParticleSystem *system, int index, float x, float y, float z) {
    system->pool[index].acceleration = {x, y, z};
}

void particle_duration(ParticleSystem *system, int index, float seconds) {
    system->pool[index].life = seconds;
}

void particle_color(ParticleSystem *system, int index, float red, float green, float blue,
                    float alpha) {
    float *color = system->pool[index].color;
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    color[3] = alpha;
}

/* ---------------------------------------------------------------------------
 * Update and render
 * ------------------------------------------------------------------------- */

void particle_update(float dt, ParticleSystem *system) {
    // Each step uses explicit Euler integration with the old speed. Example: position 0, speed 2,
    // acceleration 1, dt 0.5 gives position 1, then speed 2.5.
    for (int i = 0; i < system->count; i++) {
        Particle *p = &system->pool[i];
        if (!p->active)
            continue;
        p->position.x += p->speed.x * dt;
        p->position.y += p->speed.y * dt;
        p->position.z += p->speed.z * dt;
        p->speed.x += p->acceleration.x * dt;
        p->speed.y += p->acceleration.y * dt;
        p->speed.z += p->acceleration.z * dt;
        p->life -= dt;
        // A particle that dies this step still gets the alpha fade below, computed with its new
        // life.
        if (p->life < 0)
            p->active = 0;
        /* A zero step fades nothing; without this test a particle at life 0
         * would get 0 / 0, an alpha that is not a number. */
        if (dt != 0)
            p->color[3] -= dt / p->life;
    }
}

ParticleAxes particle_axes(float halfEdge) {
    float m[16];
    // GL returns the matrix column-major, so m[0], m[4], m[8] and m[1], m[5], m[9] are its first
    // two rows: the eye's x and y axes in model space when the upper 3x3 is a rotation.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float s = halfEdge;
    return ParticleAxes{m[0] * s, m[4] * s, m[8] * s, m[1] * s, m[5] * s, m[9] * s};
}

void particle_render(ParticleSystem *system) {
    const ParticleAxes axes = particle_axes(system->size);

    // With depth writes off, a square drawn earlier does not hide the squares behind it that are
    // drawn later.
    glDepthMask(GL_FALSE);
    /* One batch per run of live particles that share a texture; no batch
     * at all when none is live. */
    int bound = -1;
    for (int i = 0; i < system->count; i++) {
        const Particle *p = &system->pool[i];
        if (!p->active)
            continue;
        // textureSlot selects from the system's own list. A change of texture closes the open
        // GL_QUADS batch before binding, because binds are not allowed between glBegin and glEnd.
        int texture = system->textures[p->textureSlot];
        if (texture != bound) {
            if (bound != -1)
                glEnd();
            tex_bind(texture);
            bound = texture;
            glBegin(GL_QUADS);
        }
        // Colour is set per particle, so each square keeps its own tint and alpha inside a shared
        // batch.
        glColor4fv(p->color);
        particle_square(&axes, p->position.x, p->position.y, p->position.z);
    }
    // bound is still -1 only when no live particle was found, so glEnd is called only if a batch
    // was opened.
    if (bound != -1)
        glEnd();
    glDepthMask(GL_TRUE);
}
