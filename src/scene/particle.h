/*
 * particle.h - a fixed pool of textured, viewer-facing squares.
 *
 * A system holds `count` particles with position, speed, acceleration, life
 * and colour. particle_update advances the live ones by a time step (explicit
 * integration and a fade of the alpha that quickens as the life runs out);
 * particle_render draws every live one as a square facing the viewer. Users
 * may also place particles themselves each frame and only render. Nothing
 * here emits, recycles or sorts: a dead particle keeps its slot until its user
 * sets `active` again.
 */
#ifndef DEMO_SCENE_PARTICLE_H
#define DEMO_SCENE_PARTICLE_H

#include "scene/math.h"

#include <GL/gl.h>

#include <stdint.h>

struct Particle {
    int32_t active;      /* nonzero: updated and drawn */
    int32_t textureSlot; /* index into the system's `textures`, not tex_array */
    Vector position;     /* centre of the square */
    Vector speed;        /* units per second */
    Vector acceleration; /* units per second squared */
    float life;          /* remaining seconds */
    float color[4];      /* red, green, blue, alpha */
};

struct ParticleSystem {
    Particle *pool; /* `count` particles, in drawing order */
    int32_t count;
    int32_t *textures; /* tex_array indices; malloc'ed by the user, freed by
                          particlesystem_end */
    int32_t textureCount;
    float size; /* half the edge of every square, in model units */
};

/* A system of `count` particles, every byte zero (inactive, at the origin,
 * no colour), without textures. A negative count, or no memory, is fatal.
 * Release with particlesystem_end, then free() the record. */
ParticleSystem *particlesystem_init(int count, float size);
/* Uploads each texture of the list, in order. */
void particlesystem_load(ParticleSystem *system);
/* Frees each texture, then the texture list and the particles. */
void particlesystem_end(ParticleSystem *system);

/* Setters: they touch only their field (not `active`) and do not check the
 * index, which must lie in 0 to count - 1. */
void particle_position(ParticleSystem *system, int index, float x, float y, float z);
void particle_speed(ParticleSystem *system, int index, float x, float y, float z);
void particle_acceleration(ParticleSystem *system, int index, float x, float y, float z);
void particle_duration(ParticleSystem *system, int index, float seconds);
void particle_color(ParticleSystem *system, int index, float red, float green, float blue,
                    float alpha);

/* The viewer's right and up axes in the current model space (the modelview's
 * first two rows), scaled to a square's half edge. */
struct ParticleAxes {
    float rx, ry, rz;
    float ux, uy, uz;
};
ParticleAxes particle_axes(float halfEdge);

/* One square facing the viewer around (x, y, z), for a GL_QUADS batch; the
 * texture's first row lies on the viewer's upper side. */
static inline void particle_square(const ParticleAxes *a, float x, float y, float z) {
    glTexCoord2f(0, 0);
    glVertex3f(x - a->rx + a->ux, y - a->ry + a->uy, z - a->rz + a->uz);
    glTexCoord2f(1, 0);
    glVertex3f(x + a->rx + a->ux, y + a->ry + a->uy, z + a->rz + a->uz);
    glTexCoord2f(1, 1);
    glVertex3f(x + a->rx - a->ux, y + a->ry - a->uy, z + a->rz - a->uz);
    glTexCoord2f(0, 1);
    glVertex3f(x - a->rx - a->ux, y - a->ry - a->uy, z - a->rz - a->uz);
}

/* Advances every live particle by `dt` seconds: position with the old speed,
 * then speed, then life (below 0 it dies), then alpha -= dt / life. */
void particle_update(float dt, ParticleSystem *system);
/* Draws every live particle, in array order, as a square facing the viewer
 * of the current modelview, texture row 0 on the upper side. Depth writes
 * are off while drawing and on afterwards; blending, texturing and the blend
 * function are the caller's. One texture bind per run of equal textures. */
void particle_render(ParticleSystem *system);

#endif
