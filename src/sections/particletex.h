/*
 * particletex.h - the particle picture `genParticletex`: its record, which
 * tests read (particles, their scatter and colours).
 */
#ifndef DEMO_SECTIONS_PARTICLETEX_H
#define DEMO_SECTIONS_PARTICLETEX_H

#include <stdint.h>

/* Particles (bright pixels) accepted at load; every frame moves and draws
 * each of them. */
#define PARTICLETEX_MAX_PARTICLES 1000000
/* Pixel rows and columns are kept in 16 bits. */
#define PARTICLETEX_MAX_SIDE 65536

struct PixelParticle {
    float position[3]; /* rewritten every frame */
    float scatter[3];  /* the random offset drawn at load */
    uint16_t column;
    uint16_t row;
    uint8_t color[4]; /* the pixel's red, green, blue; alpha of this frame */
};

struct ParticletexState {
    int image;  /* the source picture */
    int sprite; /* the texture of every particle */
    PixelParticle *pool;
    int count;
    float size; /* half the edge of a particle's square */
    float halfWidth;
    float halfHeight;
    float stepX; /* grid spacing along rows */
    float stepY; /* grid spacing along columns */
};

/* Turns the bright pixels of the source picture into particles of
 * `local` (the section being loaded), with offsets from -(range - 1) to
 * range - 1 drawn from myRand. */
void init_particles(uint64_t range);

/* Draws every particle of `local` as a square facing the viewer, in one
 * batch with one bind of the sprite. */
void particletex_render(void);

#endif
