/*
 * colour.cpp - the colour post effects `efxFader`, `efxBlackWhite` and
 * `efxInverse`.
 *
 * Each lays one rectangle over the whole render area, changing the colour of
 * what lower layers drew in this frame: a flat colour moving linearly from a
 * start to an end value, a grey copy of the frame at a moving opacity, or the
 * inverted frame. They leave depth test on, 2D texturing on, blending off and
 * both matrices as found; the blend function and the current colour are left
 * as they last set them.
 */
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "resources/texture.h"

#include <GL/gl.h>

/* The grey copy of the frame, shared by every black and white section. */
static int tex = -1;

/* ---------------------------------------------------------------------------
 * efxFader
 * ------------------------------------------------------------------------- */

void preload_efxFader(void) {}

void load_efxFader(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 8, "Eight floats needed in fader");
}

void init_efxFader(void) {}

void render_efxFader(void) {
    const float *p = mySection->params;
    float t = kit_progress();

    glDisable(GL_TEXTURE_2D);
    kit_begin2d(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(kit_lerp(p[0], p[4], t), kit_lerp(p[1], p[5], t), kit_lerp(p[2], p[6], t),
              kit_lerp(p[3], p[7], t));
    gldrv_quad();
    kit_end2d();
    glEnable(GL_TEXTURE_2D);
}

void end_efxFader(void) {}

/* ---------------------------------------------------------------------------
 * efxBlackWhite
 * ------------------------------------------------------------------------- */

void preload_efxBlackWhite(void) {
    tex = kit_frameTexture(GL_LUMINANCE, 1, TEX_LINEAR | TEX_CLAMP);
    /* Drawn texel for pixel over the whole render area, every sample at a
     * texel centre: nearest gives the same pixels as linear, and is cheaper
     * for a software renderer. */
    tex_bind(tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void load_efxBlackWhite(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 2, "Two floats needed in black & white");
}

void init_efxBlackWhite(void) {}

void render_efxBlackWhite(void) {
    const float *p = mySection->params;
    float t = kit_progress();

    /* Texturing is on between sections; one that left it off would turn the
     * grey copy into a white sheet and keep texturing off after us. */
    glEnable(GL_TEXTURE_2D);
    kit_begin2d(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    /* The card turns the frame into one grey channel on the copy; nothing
     * comes back to main memory. */
    kit_copyFrame(tex);
    /* Replace mode with a luminance texture: the grey as colour, this alpha. */
    glColor4f(1.0f, 1.0f, 1.0f, kit_lerp(p[0], p[1], t));
    gldrv_texquad();
    kit_end2d();
}

void end_efxBlackWhite(void) {}

/* ---------------------------------------------------------------------------
 * efxInverse
 * ------------------------------------------------------------------------- */

void preload_efxInverse(void) {}
void load_efxInverse(void) {}
void init_efxInverse(void) {}

void render_efxInverse(void) {
    glDisable(GL_TEXTURE_2D);
    /* 1 x (1 - destination) per channel. */
    kit_begin2d(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    gldrv_quad();
    kit_end2d();
    glEnable(GL_TEXTURE_2D);
}

void end_efxInverse(void) {}
