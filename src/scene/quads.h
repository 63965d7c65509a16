/*
 * quads.h - textured quads for the section types: the skybox, the 3D
 * rectangle and the 2D rectangle.
 *
 * The skybox is a cube of half-size 10 drawn around a camera's eye without
 * writing depth, so it never comes nearer and everything drawn after it
 * covers it. A Rect3d is a quad centred on the current modelview origin
 * (sprites, image planes); a Rect2d is a quad centred in the window, drawn in
 * the pixel projection of viewOrtho (gl/gldrv.h). Callers own the records;
 * nothing here changes colour, blending or depth state beyond what is noted.
 */
#ifndef DEMO_SCENE_QUADS_H
#define DEMO_SCENE_QUADS_H

#include "scene/camera.h"
#include "scene/math.h"

/* Longest file name a six-file skybox composes, without its end byte. */
#define SKYBOX_NAME_MAX 63

struct SkyboxFace {
    int corner[4]; /* indices into Skybox.vertex, in drawing order */
    float s[4];    /* texture coordinates of each corner */
    float t[4];
    int texture; /* texture index; the face number until one is loaded */
};

struct Skybox {
    Vector vertex[8]; /* cube corners, half-size 10 */
    SkyboxFace face[6];
    int multi; /* 0: one texture on all faces; else one per face */
};

/* A quad centred on the origin; corner k shows texcoord k, and the top-left
 * corner shows texel row t = 0, so a top-row-first image stands upright. */
struct Rect3d {
    float texcoord[4][2];
    float vertex[4][3];
    int texture;
};

/* A quad centred in the window, in pixels with y growing downwards; its
 * top-left corner shows texel row t = 1, so a texture copied from the frame
 * buffer (bottom row first) stands upright. */
struct Rect2d {
    int texture;
    float x0, y0, x1, y1; /* left, top, right, bottom */
    float vertex[4][2];
    float texcoord[4][2];
};

/* Makes a skybox from one picture (multi 0, `path` is the file) or six
 * (`path` is a prefix completed by rt, lf, bk, ft, up, dn and the extension
 * of `format`: 1 ".pcx", 2 ".tga", 3 ".jpg"). Loads the textures linear and
 * clamped but does not upload them: call skybox_upload afterwards. Returns
 * null for a null path or when memory runs out. Another format, or a file name
 * longer than SKYBOX_NAME_MAX, is fatal ("Skybox: ..."); so is a file the
 * texture manager cannot load. Release with skybox_free. */
Skybox *skybox_make(const char *path, int format, int multi);
void skybox_upload(Skybox *skybox);
/* Draws the cube centred on camera->location, turned with the view; writes no
 * depth. Leaves the modelview matrix current and the bound texture changed. */
void skybox_render(Skybox *skybox, const Camera *camera);
/* Frees the skybox's textures and the record. */
void skybox_free(Skybox *skybox);
/* The fixed cube: vertices and faces, each face's texture its own number;
 * leaves `multi` alone and loads nothing. */
void skybox_geometry(Skybox *skybox);
void add_vertex(Vector *vertex, int index, float x, float y, float z);
void add_quad(Skybox *skybox, int face, int c0, int c1, int c2, int c3, int texture, float s0,
              float t0, float s1, float t1, float s2, float t2, float s3, float t3);

/* A `width` x `height` quad in the z = 0 plane, centred on the origin. */
void rect3d_init(Rect3d *rect, int texture, float width, float height);
/* Binds the texture and draws the quad; nothing else is changed. */
void rect3d_render(const Rect3d *rect);

/* A `width` x `height` pixel box centred in the window (glDriver.width and
 * height, not the render area); halves are kept, not rounded. */
void rect2d_init(Rect2d *rect, int texture, int width, int height);
/* Binds the texture and draws the box; call between viewOrtho and
 * viewPerspective. Nothing else is changed. */
void rect2d_render(const Rect2d *rect);

/* The unit square's corners from the lower left, anticlockwise, with texel
 * row 0 on its top edge: a picture whose first row is its top shows upright
 * in camera_set2d's view. */
void quad_unitUpright(float vertex[4][2], float texcoord[4][2]);
/* Binds `texture` and draws one quad through four 2D corners in their order. */
void quad_draw2d(int texture, const float vertex[4][2], const float texcoord[4][2]);

#endif
