/*
 * particletex.cpp - `genParticletex`: a picture that gathers out of a cloud
 * of glowing particles over the section's life.
 *
 * Every bright pixel of the source picture becomes one particle of its
 * colour, scattered at load by a random whole-number offset from its place on
 * a flat grid. The offsets shrink along a half cosine until, at the section's
 * end, the particles lie exactly on the grid and show the picture upright, row
 * 0 on top and column 0 on the left. Opacity fades linearly between params 6
 * and 7; particles are viewer-facing squares of the sprite texture tinted by
 * their colour, added onto the frame (source alpha, one).
 */
#include "sections/particletex.h"

#include "resources/limits.h"
#include "resources/texture.h"
#include "scene/random.h"
#include "sections/kit.h"
#include "scene/particle.h"
#include "sections/sections.h"

#include <GL/gl.h>
#include <SDL.h>
#include <math.h>

static ParticletexState *local;

/* ---------------------------------------------------------------------------
 * Reading the source picture
 * ------------------------------------------------------------------------- */

/* Where each channel of a pixel lies in the texture's recorded layout; -1
 * for a missing alpha. */
struct PixelLayout {
    int bytes;
    int red, green, blue, alpha;
    size_t pitch; /* bytes from one row to the next */
};

static PixelLayout pixel_layout(const Texture *texture) {
    PixelLayout layout;
    switch (texture->format) {
    case GL_RGB:
        layout = {3, 0, 1, 2, -1, 0};
        break;
    case GL_BGR:
        layout = {3, 2, 1, 0, -1, 0};
        break;
    case GL_RGBA:
        layout = {4, 0, 1, 2, 3, 0};
        break;
    case GL_BGRA:
        layout = {4, 2, 1, 0, 3, 0};
        break;
    case GL_LUMINANCE:
        layout = {1, 0, 0, 0, -1, 0};
        break;
    default:
        dkernel_error("genParticletex: the picture's pixel layout is not supported");
    }
    /* Decoded images keep the decoder's row padding; our own buffers are
     * packed. */
    const SDL_Surface *surface = (const SDL_Surface *)texture->surface;
    layout.pitch = surface ? (size_t)surface->pitch : (size_t)texture->width * (size_t)layout.bytes;
    return layout;
}

/* A pixel becomes a particle when the rounded-down average of its colour is
 * above 50 and, with an alpha channel, its alpha is at least half. */
static bool bright(const unsigned char *pixel, const PixelLayout &layout) {
    if (layout.alpha >= 0 && pixel[layout.alpha] * 2 < 255)
        return false;
    return (pixel[layout.red] + pixel[layout.green] + pixel[layout.blue]) / 3 > 50;
}

void init_particles(uint64_t range) {
    const Texture *picture = tex_array[local->image];
    const PixelLayout layout = pixel_layout(picture);
    const int width = picture->width, height = picture->height;
    kit_requireAtMost("genParticletex", "picture sides", width > height ? width : height,
                      PARTICLETEX_MAX_SIDE);

    long count = 0;
    for (int row = 0; row < height; row++) {
        const unsigned char *pixel = picture->data + (size_t)row * layout.pitch;
        for (int column = 0; column < width; column++, pixel += layout.bytes)
            count += bright(pixel, layout);
    }
    kit_requireAtMost("genParticletex", "particles (bright pixels)", (double)count,
                      PARTICLETEX_MAX_PARTICLES);
    local->count = (int)count;
    local->pool = (PixelParticle *)kit_alloc((size_t)count * sizeof(PixelParticle),
                                             "the particles of a picture");

    const uint8_t alpha = kit_lowByte(mySection->params[6] * 255.0f);
    PixelParticle *particle = local->pool;
    for (int row = 0; row < height; row++) {
        const unsigned char *pixel = picture->data + (size_t)row * layout.pitch;
        for (int column = 0; column < width; column++, pixel += layout.bytes) {
            if (!bright(pixel, layout))
                continue;
            for (int c = 0; c < 3; c++) {
                /* The sign is drawn before the magnitude. */
                float sign = (myRand() & 1u) ? -1.0f : 1.0f;
                particle->scatter[c] = sign * (float)((uint64_t)myRand() % range);
                particle->position[c] = particle->scatter[c];
            }
            particle->column = (uint16_t)column;
            particle->row = (uint16_t)row;
            particle->color[0] = pixel[layout.red];
            particle->color[1] = pixel[layout.green];
            particle->color[2] = pixel[layout.blue];
            particle->color[3] = alpha;
            particle++;
        }
    }

    local->sprite = kit_loadImage(mySection->strings[1], TEX_MODULATE);
}

/* ---------------------------------------------------------------------------
 * Drawing
 * ------------------------------------------------------------------------- */

void particletex_render(void) {
    const ParticleAxes axes = particle_axes(local->size);

    glDepthMask(GL_FALSE);
    tex_bind(local->sprite);
    glBegin(GL_QUADS);
    for (int i = 0; i < local->count; i++) {
        const PixelParticle *p = &local->pool[i];
        glColor4ubv(p->color);
        particle_square(&axes, p->position[0], p->position[1], p->position[2]);
    }
    glEnd();
    glDepthMask(GL_TRUE);
}

/* ---------------------------------------------------------------------------
 * Callbacks
 * ------------------------------------------------------------------------- */

void preload_genParticletex(void) {}

/* The particles come from the picture's pixels, which its upload releases. */
static void picture_loaded(int texture) {
    const float range = mySection->params[2];
    local->image = texture;
    /* Every range from 2^32 up leaves myRand's values whole. */
    init_particles(range >= 4294967296.0f ? 4294967296u : (uint64_t)range);
}

void load_genParticletex(void) {
    const float *p = mySection->params;
    kit_requireCount(KIT_STRINGS, KIT_EXACTLY, 2,
                     "genParticletex: two strings are needed in section");
    /* Offsets are myRand() mod the range: below 1 there is no range. */
    if (!(p[2] >= 1.0f))
        dkernel_error("genParticletex: the scatter range must be at least 1");

    local = kit_newPrivate<ParticletexState>("a particle picture");
    local->size = p[1];
    local->image = kit_loadImage(mySection->strings[0], TEX_LINEAR, picture_loaded);

    const Texture *picture = tex_array[local->image];
    local->halfWidth = (float)picture->width * p[0] * 0.5f;
    local->halfHeight = (float)picture->height * p[0] * 0.5f;
    local->stepX = p[0];
    local->stepY = p[0];
}

void init_genParticletex(void) {}

void render_genParticletex(void) {
    local = kit_private<ParticletexState>();
    const float *p = mySection->params;
    const float t = mySection->localTime;

    /* From 1 at the start to exactly 0 at the end, slowly at both ends. A
     * section without length shows the finished picture. */
    const float span = mySection->end - mySection->start;
    float h = 0.0f;
    if (span > 0) {
        h = (float)cos((double)t * 3.141592653589793 / (double)span);
        h = 0.5f * h + 0.5f;
    }
    const uint8_t alpha = kit_lowByte(kit_sweep(p[6], p[7], t, mySection->duration) * 255.0f);

    for (int i = 0; i < local->count; i++) {
        PixelParticle *particle = &local->pool[i];
        particle->position[0] =
            particle->scatter[0] * h + local->stepX * (float)particle->row - local->halfHeight;
        particle->position[1] =
            particle->scatter[1] * h + local->stepY * (float)particle->column - local->halfWidth;
        particle->position[2] = particle->scatter[2] * h;
        particle->color[3] = alpha;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(p[3], p[4], p[5]);
    /* Particle x runs down the screen and y to the right: row 0 on top,
     * column 0 on the left. */
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    particletex_render();
    glPopMatrix();
    glDisable(GL_BLEND);
}

void end_genParticletex(void) {}
