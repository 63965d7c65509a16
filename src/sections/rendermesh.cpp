/*
 * rendermesh.cpp - the feedback post effect `efxRenderMesh`.
 *
 * Every frame it lays the previous frame's copy over what the lower layers
 * drew, takes a new copy of the render area and draws it back through a
 * 21 x 21 grid whose texture coordinates follow one of nine fixed vector
 * fields. The picture thus flows, zooms, swirls or ripples, and the warp
 * builds up from frame to frame like a diffusion. In debug mode the field is
 * drawn as green lines.
 */
#include "sections/rendermesh.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "scene/camera.h"

#include <GL/gl.h>
#include <math.h>

static RenderMeshState *local;

/* The grid is rebuilt from the identity every frame: the warp accumulates in
 * the picture, never in the coordinates. Precision follows the fields as they
 * were tuned: T, P and 2t in single precision, the rest in double. */
void genTexCoords(int n, double (*grid)[RENDERMESH_NODES][2], int mode, float t) {
    const double pi = M_PI;
    const double half = n * 0.5;
    const int centre = n / 2;
    const double tenth = (double)0.1f;
    const float T = t + 100.0f;
    const float twoT = 2.0f * t;

    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            const double U = (double)j / (double)(n - 1);
            const double V = (double)i / (double)(n - 1);
            const float P = T * (float)n * (float)j * (float)i;
            double u = U, v = V;
            switch (mode) {
            case 0:
                u = U + 0.01;
                v = V + 0.01;
                break;
            case 1:
                u = U + 0.001 * (j - half);
                v = V + 0.001 * (i - half);
                break;
            case 2:
                u = U * cos(pi * (j + i - n) / 50.0);
                v = V * cos(pi * (j - i) / 100.0);
                break;
            case 3: {
                double a = (U + 0.003 * (j - half)) - 0.5;
                double b = (V + 0.003 * (i - half)) - 0.5;
                double A = pi * (j - centre) * 0.03125 + 0.09817477042468103;
                double B = pi * (i - centre) * 0.03125 + 0.09817477042468103;
                u = cos(A) * a - sin(B) * b + 0.5;
                v = sin(B) * a + cos(A) * b + 0.5;
                break;
            }
            case 4: {
                double a = U - 0.5, b = V - 0.5;
                double d = sqrt((j - half) * (j - half) + (i - half) * (i - half));
                double theta = d * pi * 0.015625;
                u = cos(theta) * a - sin(theta) * b + 0.5;
                v = sin(theta) * a + cos(theta) * b + 0.5;
                break;
            }
            case 5:
                u = U + 0.02 * sin(P / pi);
                v = V + 0.02 * tan(j * i * 0.01 * T);
                break;
            case 6:
                u = U + 0.02 * sin(sin(pi * t) * tenth * j * pi);
                v = V + 0.02 * cos(cos(pi * t) * tenth * i * pi);
                break;
            case 7:
                v = V + 0.01 * log(1.0 + cos(pi * twoT));
                break;
            case 8:
                u = U + 0.01 * cos(P / pi);
                v = V + 0.01 * cos(log((double)(j * i + 2)) * 0.01 * T);
                break;
            default:
                break;
            }
            /* The logarithm of zero (mode 7 at half seconds) and the poles of
             * the tangent must not reach OpenGL: such a node stays put. */
            grid[j][i][0] = isfinite(u) ? u : U;
            grid[j][i][1] = isfinite(v) ? v : V;
        }
    }
}

void drawVectorField(int n, const double (*grid)[RENDERMESH_NODES][2]) {
    glPushAttrib(GL_ENABLE_BIT);
    camera_set2d();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    glColor3f(0.0f, 1.0f, 0.0f);
    for (int j = 0; j < n - 1; j++) {
        for (int i = 0; i < n - 1; i++) {
            glVertex2f((float)j / (float)(n - 1), (float)i / (float)(n - 1));
            glVertex2d(grid[j][i][0], grid[j][i][1]);
        }
    }
    glEnd();
    glColor3f(1.0f, 1.0f, 1.0f);
    camera_restore();
    glPopAttrib();
    glEnable(GL_TEXTURE_2D);
}

/* One corner of a grid cell: the node's coordinate, its screen point. */
static void grid_corner(int j, int i) {
    glTexCoord2d(local->grid[j][i][0], local->grid[j][i][1]);
    glVertex2f((float)j / 20.0f, (float)i / 20.0f);
}

/* Param 4: 0 transparency, 1 additive; as given, so 0.5 is neither. */
static GLenum blend_destination(float code) {
    if (code == 0.0f)
        return GL_ONE_MINUS_SRC_ALPHA;
    if (code == 1.0f)
        return GL_ONE;
    dkernel_error("Invalid blending mode for efxDiffusion");
}

void preload_efxRenderMesh(void) {}

void load_efxRenderMesh(void) {
    local = kit_newPrivate<RenderMeshState>("a mesh render section");
    /* The copy is multiplied by the current colour: its alpha is the opacity. */
    local->texture = kit_frameTexture(GL_RGB, 3, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
    /* Truncated like a cast, but only within the codes: 1e20 or NaN would
     * make the cast undefined, and any code past 8 leaves the picture anyway. */
    float mode = mySection->params[0];
    local->mode = mode > -1.0f && mode < 9.0f ? (int)mode : -1;
    local->primed = 0;
}

void init_efxRenderMesh(void) {
    local = kit_private<RenderMeshState>();
    local->primed = 0;
}

void render_efxRenderMesh(void) {
    local = kit_private<RenderMeshState>();
    const float *param = mySection->params;
    const float t = mySection->localTime;
    const int n = RENDERMESH_NODES;

    genTexCoords(n, local->grid, local->mode, t);

    kit_begin2d(GL_SRC_ALPHA, blend_destination(param[4]));
    glColor4f(1.0f, 1.0f, 1.0f, kit_sweep(param[1], param[2], t, mySection->duration));

    /* The previous frame's copy first; a stale copy of an earlier run is
     * never shown. */
    tex_bind(local->texture);
    if (local->primed)
        gldrv_texquad();
    else
        local->primed = 1;

    kit_copyFrame(local->texture);
    glClear(param[3] == 0.0f ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);

    glBegin(GL_QUADS);
    for (int j = 0; j < n - 1; j++) {
        for (int i = 0; i < n - 1; i++) {
            grid_corner(j, i);
            grid_corner(j + 1, i);
            grid_corner(j + 1, i + 1);
            grid_corner(j, i + 1);
        }
    }
    glEnd();

    /* Without a clear the next overlay is the warped picture itself. */
    if (param[3] != 0.0f)
        kit_copyFrame(local->texture);

    kit_end2d();
    if (demoSystem.debug)
        drawVectorField(n, local->grid);
}

void end_efxRenderMesh(void) {}

void check_efxRenderMesh(void) {
    blend_destination(mySection->params[4]);
}
