/*
 * draw3ds.cpp - the 3DS scene section `genDraw3DS`.
 *
 * Shows a 3DS model in one of six styles, placed by any number of transform
 * splines (scale, rotation about x, y and z, translation: nine channels),
 * optionally built up face by face over the section's life and blended over
 * the lower layers. It draws in whatever projection and modelview it finds,
 * normally a camera section's. load reads the model and the style's image;
 * render restores every piece of the common render state that a style
 * changes, and leaves blending off.
 */
#include "sections/draw3ds.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/model3ds.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/mesh3ds.h"

#include <GL/gl.h>
#include <string.h>

struct Draw3dsState {
    Scene3ds *model;
    int texture; /* environment image or cell ramp; -1 in the other styles */
};

static Draw3dsState *local;

enum Draw3dsStyle {
    STYLE_ENVIRONMENT,
    STYLE_FLAT,
    STYLE_COLOR,
    STYLE_CELL,
    STYLE_WIREFRAME,
    STYLE_MIXED
};

/* Exact, case-sensitive words; any other selects the mixed style. */
static Draw3dsStyle style_of(const char *word) {
    static const struct {
        const char *word;
        Draw3dsStyle style;
    } words[] = {{"Environment", STYLE_ENVIRONMENT},
                 {"Flat", STYLE_FLAT},
                 {"Color", STYLE_COLOR},
                 {"Cell", STYLE_CELL},
                 {"Wireframe", STYLE_WIREFRAME}};
    for (const auto &entry : words)
        if (strcmp(word, entry.word) == 0)
            return entry.style;
    return STYLE_MIXED;
}

/* GL refuses widths of 0 and below (an error, the old width kept): such
 * params draw 1 pixel wide without the error. */
static float line_width(float width) {
    return width > 0.0f ? width : 1.0f;
}

void preload_genDraw3DS(void) {}

void load_genDraw3DS(void) {
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 3,
                     "Script: three strings are needed in genDraw3DS (style, model folder, model "
                     "file)");
    Draw3dsStyle style = style_of(mySection->strings[0]);
    bool withImage = style == STYLE_ENVIRONMENT || style == STYLE_CELL;
    if (withImage)
        kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 4,
                         "Script: four strings are needed in genDraw3DS style '%s' (style, model "
                         "folder, model file, image)",
                         mySection->strings[0]);
    kit_requireAllChannels(9);

    Draw3dsState *state = kit_newPrivate<Draw3dsState>("a 3DS scene section");
    state->texture = -1;
    local = state;

    state->model = kit_loadModel(mySection->strings[1], mySection->strings[2]);
    if (withImage) {
        state->texture = kit_loadImage(mySection->strings[3], style == STYLE_CELL ? TEX_1D : 0);
    }
}

void init_genDraw3DS(void) {}

void render_genDraw3DS(void) {
    local = kit_private<Draw3dsState>();
    const float *param = mySection->params;
    const bool on = param[1] == 1.0f;
    gldrv_SetBlendingMode(param[7], param[8]);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int i = 0; i < mySection->splineCount; i++)
        kit_transform(mySection->splines[i], mySection->localTime, KIT_SCALE_FIRST);

    float fraction =
        kit_sweep(param[5], param[6], mySection->localTime, mySection->end - mySection->start);
    const Scene3ds *model = local->model;

    switch (style_of(mySection->strings[0])) {
    case STYLE_ENVIRONMENT:
        tex_bind(local->texture);
        render_env3ds(model, fraction);
        break;
    case STYLE_FLAT:
        /* Lit by light 0, so that the materials and face normals show; the
         * texture would replace the lit colour. */
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        render_flat3ds(model, fraction);
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        break;
    case STYLE_COLOR:
        glColor4f(param[2], param[3], param[4], 1.0f);
        glDisable(GL_TEXTURE_2D);
        if (on)
            glDisable(GL_DEPTH_TEST);
        render_fast3ds(model, 1.0f);
        if (on)
            glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        break;
    case STYLE_CELL:
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_1D);
        tex_reset_bind();
        tex_bind(local->texture);
        render_cellshaded3ds(model, fraction);
        tex_reset_bind();
        glDisable(GL_TEXTURE_1D);
        glEnable(GL_TEXTURE_2D);
        if (on) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glPolygonMode(GL_FRONT, GL_LINE);
            glLineWidth(line_width(param[0]));
            glColor4f(param[2], param[3], param[4], 1.0f);
            render_fast3ds(model, fraction);
            glLineWidth(1.0f);
            glPolygonMode(GL_FRONT, GL_FILL);
            glDisable(GL_CULL_FACE);
            glEnable(GL_TEXTURE_2D);
        }
        break;
    case STYLE_WIREFRAME:
        glDisable(GL_TEXTURE_2D);
        if (on) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        glColor3f(param[2], param[3], param[4]);
        glLineWidth(line_width(param[0]));
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        render_flat3ds(model, fraction);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glLineWidth(1.0f);
        if (on)
            glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        break;
    case STYLE_MIXED:
        render_3ds(model, fraction);
        break;
    }

    glPopMatrix();
    glDisable(GL_BLEND);
}

void end_genDraw3DS(void) {}

void check_genDraw3DS(void) {
    gldrv_checkBlendingMode(mySection->params[7], mySection->params[8]);
}
