/*
 * image.cpp - the picture sections `genBackground` and `gen3Dimage`.
 *
 * Both draw one image file: the background stretched upright over the whole
 * render area, the 3D image as a quad of its own size in pixels in the view
 * the lower layers left, moved by an optional transform spline. Both fade
 * their opacity and alpha-test reference linearly over the section's life,
 * take their blending and alpha-test codes from params 2 to 4, and leave
 * depth test on, blending and the alpha test off.
 */
#include "sections/image.h"

#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/camera.h"

#include <GL/gl.h>

/* Channels of the transform spline: scale, rotation and translation xyz. */
#define IMAGE_SPLINE_CHANNELS 9

/* The alpha-test code of param 4 with its reference from params 5 to 6 at
 * progress t. */
static void image_alphaTest(const float *p, float t) {
    gldrv_SetAlphaMode(p[4], kit_lerp(p[5], p[6], t));
}

/* The faults of the blending and the alpha test, at both ends of the life. */
static void image_check(void) {
    const float *p = mySection->params;
    const float ends[2] = {0.0f, 1.0f};
    for (float t : ends) {
        gldrv_checkBlendingMode(p[2], p[3]);
        gldrv_checkAlphaMode(p[4], kit_lerp(p[5], p[6], t));
    }
}

/* ---------------------------------------------------------------------------
 * genBackground
 * ------------------------------------------------------------------------- */

void preload_genBackground(void) {}

void load_genBackground(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 7, "genBackground: Seven floats are needed");
    kit_requireCount(KIT_STRINGS, KIT_EXACTLY, 1,
                     "genBackground: A string pointing to a texture needed");

    BackgroundData *local = kit_newPrivate<BackgroundData>("a background section");
    local->texture = kit_loadImage(mySection->strings[0], TEX_CLAMP);

    local->x0 = 0;
    local->y0 = 0;
    local->x1 = 1;
    local->y1 = 1;
    quad_unitUpright(local->vertex, local->texcoord);
    local->alphaStart = mySection->params[0];
    local->alphaEnd = mySection->params[1];
}

void init_genBackground(void) {}

void render_genBackground(void) {
    const BackgroundData *local = kit_private<BackgroundData>();
    const float *p = mySection->params;
    float t = kit_progressSpan();

    glColor4f(1.0f, 1.0f, 1.0f, kit_lerp(local->alphaStart, local->alphaEnd, t));
    /* Both codes are checked before the view is pushed: a bad one stops
     * with the matrices as they were. */
    kit_beginBlendCodes(p[2], p[3]);
    image_alphaTest(p, t);
    camera_set2d();
    quad_draw2d(local->texture, local->vertex, local->texcoord);
    kit_end2d();
    glDisable(GL_ALPHA_TEST);
}

void end_genBackground(void) {}

void check_genBackground(void) {
    image_check();
}

/* ---------------------------------------------------------------------------
 * gen3Dimage
 * ------------------------------------------------------------------------- */

void preload_gen3Dimage(void) {}

void load_gen3Dimage(void) {
    /* Missing params read as 0; a missing picture cannot be guessed. */
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1,
                     "gen3Dimage: A string pointing to a texture needed");
    /* Only a lone spline is read. */
    if (mySection->splineCount == 1)
        kit_requireAllChannels(IMAGE_SPLINE_CHANNELS);

    ImageData *local = kit_newPrivate<ImageData>("a 3D image section");
    local->texture = kit_loadImage(mySection->strings[0], TEX_CLAMP);
    const Texture *picture = tex_array[local->texture];
    rect3d_init(&local->rect, local->texture, (float)picture->width, (float)picture->height);
}

void init_gen3Dimage(void) {}

void render_gen3Dimage(void) {
    const ImageData *local = kit_private<ImageData>();
    const float *p = mySection->params;
    float t = kit_progressSpan();

    glColor4f(0.0f, 0.0f, 0.0f, kit_lerp(p[0], p[1], t));
    kit_beginBlendCodes(p[2], p[3]);
    image_alphaTest(p, t);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (mySection->splineCount == 1)
        kit_transform(mySection->splines[0], mySection->localTime, KIT_SCALE_FIRST);
    rect3d_render(&local->rect);
    glPopMatrix();
    kit_endBlend();
    glDisable(GL_ALPHA_TEST);
}

void end_gen3Dimage(void) {}

void check_gen3Dimage(void) {
    image_check();
}
