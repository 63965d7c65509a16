/*
 * loading.cpp - the loading screen section `loading`.
 *
 * The kernel gives the first loading section of the script its preload, load
 * and init before anything else loads, then calls its render after every
 * preload and load: a background image, a second image fading in with the
 * progress, and a thin bar. The render draws straight into the back buffer
 * and swaps at once; on the timeline (when the section lies in the played
 * range) it does the same inside the frame. Its params are the bar's colour,
 * its two strings the images.
 */
#include "sections/loading.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "resources/texture.h"
#include "scene/quads.h"

#include <GL/gl.h>
#include <stdlib.h>

static LoadingScreen *local;

void preload_loading(void) {}

void load_loading(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 4,
                     "Script: four floats are needed in loading section");
    kit_requireCount(KIT_STRINGS, KIT_EXACTLY, 2,
                     "Script: two strings are needed in loading section");

    /* A second load (the section is also on the timeline) makes a new record
     * with its own textures and lets the first go. */
    LoadingScreen *previous = kit_private<LoadingScreen>();
    local = kit_newPrivate<LoadingScreen>("a loading screen");
    kit_free(previous);

    local->background = kit_loadImage(mySection->strings[0], TEX_CLAMP);
    local->foreground = kit_loadImage(mySection->strings[1], TEX_CLAMP);

    local->x0 = 0.0f;
    local->y0 = 0.0f;
    local->x1 = 1.0f;
    local->y1 = 1.0f;
    quad_unitUpright(local->vertex, local->texcoord);

    local->barX0 = 0.15f;
    local->barY0 = 0.18f;
    local->barX1 = 0.85f;
    local->barY1 = 0.2f;
    local->barWidth = local->barX1 - local->barX0;
    for (int k = 0; k < 4; k++)
        local->barColor[k] = mySection->params[k];
}

void init_loading(void) {}

static void draw_image(int texture) {
    quad_draw2d(texture, local->vertex, local->texcoord);
}

void render_loading(void) {
    local = kit_private<LoadingScreen>();
    /* Called only after a loading step, so at least one step is counted. */
    float p = (float)demoSystem.loadDone /
              (float)(demoSystem.loadTypeCount + demoSystem.loadSectionCount);

    local = kit_private<LoadingScreen>();

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    kit_begin2d(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    draw_image(local->background);
    /* Replace mode: an image without alpha takes p as its opacity. */
    glColor4f(1.0f, 1.0f, 1.0f, p);
    draw_image(local->foreground);

    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, local->barColor[3]);
    glBegin(GL_LINE_LOOP);
    glVertex2f(local->barX0, local->barY0);
    glVertex2f(local->barX0, local->barY1);
    glVertex2f(local->barX1, local->barY1);
    glVertex2f(local->barX1, local->barY0);
    glEnd();

    float filled = local->barX0 + local->barWidth * p;
    glColor4fv(local->barColor);
    glBegin(GL_QUADS);
    glVertex2f(local->barX0, local->barY0);
    glVertex2f(local->barX0, local->barY1);
    glVertex2f(filled, local->barY1);
    glVertex2f(filled, local->barY0);
    glEnd();
    glEnable(GL_TEXTURE_2D);

    kit_end2d();
    gldrv_swap();
}

void end_loading(void) {}
