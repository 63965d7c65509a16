/*
 * quads.cpp - skybox, 3D and 2D rectangles and the pixel projection (see
 * quads.h).
 */
#include "scene/quads.h"

#include "base/error.h"
#include "gl/gldrv.h"
#include "resources/texture.h"

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---------------------------------------------------------------------------
 * Skybox
 * ------------------------------------------------------------------------- */

/* Two letters per face, in face order. */
static const char skyboxSuffix[] = "rtlfbkftupdn";

// Writes one corner at index with no bounds check; the caller picks the slot.
void add_vertex(Vector *vertex, int index, float x, float y, float z) {
    vertex[index].x = x;
    vertex[index].y = y;
    vertex[index].z = z;
}

// c0 to c3 index the skybox's vertex array, and each corner k gets its own (s[k], t[k]).
void add_quad(Skybox *skybox, int face, int c0, int c1, int c2, int c3, int texture, float s0,
              float t0, float s1, float t1, float s2, float t2, float s3, float t3) {
    SkyboxFace *f = &skybox->face[face];
    f->corner[0] = c0;
    f->corner[1] = c1;
    f->corner[2] = c2;
    f->corner[3] = c3;
    f->texture = texture;
    f->s[0] = s0;
    f->t[0] = t0;
    f->s[1] = s1;
    f->t[1] = t1;
    f->s[2] = s2;
    f->t[2] = t2;
    f->s[3] = s3;
    f->t[3] = t3;
}

// The eight corners of a cube with half edge 10 around the origin: indices 0 to 3 lie at y = -10
// and 4 to 7 at y = 10.
void skybox_geometry(Skybox *skybox) {
    add_vertex(skybox->vertex, 0, 10, -10, 10);
    add_vertex(skybox->vertex, 1, 10, -10, -10);
    add_vertex(skybox->vertex, 2, -10, -10, -10);
    add_vertex(skybox->vertex, 3, -10, -10, 10);
    add_vertex(skybox->vertex, 4, 10, 10, 10);
    add_vertex(skybox->vertex, 5, 10, 10, -10);
    add_vertex(skybox->vertex, 6, -10, 10, -10);
    add_vertex(skybox->vertex, 7, -10, 10, 10);

    // Each row gives one face's corners. Face 0, for example, is 2, 1, 0, 3, the y = -10 plane.
    // The texture slot f set here is overwritten by skybox_make, and every face maps its corners
    // to (1,1), (0,1), (0,0), (1,0).
    static const int corners[6][4] = {{2, 1, 0, 3}, {5, 6, 7, 4}, {6, 2, 3, 7},
                                      {1, 5, 4, 0}, {0, 4, 7, 3}, {2, 6, 5, 1}};
    for (int f = 0; f < 6; f++)
        add_quad(skybox, f, corners[f][0], corners[f][1], corners[f][2], corners[f][3], f, 1, 1, 0,
                 1, 0, 0, 1, 0);
}

Skybox *skybox_make(const char *path, int format, int multi) {
    // A null path returns null without an error, unlike the format and length checks below.
    if (!path)
        return NULL;

    /* Our own rule: bad six-file input stops here with its own message,
     * before a slot or the record is taken. */
    const char *extension = NULL;
    if (multi) {
        static const char *const extensions[] = {".pcx", ".tga", ".jpg"};
        if (format < 1 || format > 3)
            dkernel_error("Skybox: format %d for '%s' is not 1 (pcx), 2 (tga) or 3 (jpg)", format,
                          path);
        extension = extensions[format - 1];
        // Each name is the path, two suffix letters and the extension. For example, "sky/" with
        // format 2 needs 4 + 2 + 4 = 10 characters.
        if (strlen(path) + 2 + strlen(extension) > SKYBOX_NAME_MAX)
            dkernel_error("Skybox: the file names made from '%s' are longer than %d characters",
                          path, SKYBOX_NAME_MAX);
    }

    // Running out of memory here returns null rather than stopping.
    Skybox *skybox = (Skybox *)calloc(1, sizeof(Skybox));
    if (!skybox)
        return NULL;
    skybox_geometry(skybox);
    skybox->multi = multi;

    if (!multi) {
        int texture = tex_loadShared(path, TEX_LINEAR | TEX_CLAMP);
        // In single mode all six faces hold the same texture id, so upload and free touch only
        // face 0.
        for (int f = 0; f < 6; f++)
            skybox->face[f].texture = texture;
        return skybox;
    }

    for (int f = 0; f < 6; f++) {
        char tail[16];
        char name[SKYBOX_NAME_MAX + 1];
        // Face f takes letters 2f and 2f+1 of skyboxSuffix, so face 0 with "sky/" and format 2
        // loads "sky/rt.tga".
        snprintf(tail, sizeof tail, "%c%c%s", skyboxSuffix[2 * f], skyboxSuffix[2 * f + 1],
                 extension);
        snprintf(name, sizeof name, "%s%s", path, tail);
        int texture = tex_loadShared(name, TEX_LINEAR | TEX_CLAMP);
        skybox->face[f].texture = texture;
    }
    return skybox;
}

void skybox_upload(Skybox *skybox) {
    int faces = skybox->multi ? 6 : 1;
    for (int f = 0; f < faces; f++)
        tex_upload(skybox->face[f].texture);
}

void skybox_render(Skybox *skybox, const Camera *camera) {
    // With depth writes off, the box at distance 10 leaves the depth buffer free for the scene
    // drawn after it.
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    /* Centred on the eye: the cube turns with the view but never comes
     * nearer. */
    glTranslatef(camera->location.x, camera->location.y, camera->location.z);
    // A 270-degree turn about x maps (x, y, z) to (x, z, -y), so the box's z = 10 side ends up
    // above the eye.
    glRotatef(270.0f, 1.0f, 0.0f, 0.0f);

    /* One texture for all faces: one batch of six quads, the same corners
     * in the same order, instead of a draw per face. */
    if (!skybox->multi) {
        // The single texture is bound once, before glBegin, since binds are not allowed inside the
        // batch.
        tex_bind(skybox->face[0].texture);
        glBegin(GL_QUADS);
    }
    for (int f = 0; f < 6; f++) {
        const SkyboxFace *face = &skybox->face[f];
        if (skybox->multi) {
            // In multi mode each face is bound and then drawn as its own batch.
            tex_bind(face->texture);
            glBegin(GL_QUADS);
        }
        for (int k = 0; k < 4; k++) {
            const Vector *v = &skybox->vertex[face->corner[k]];
            glTexCoord2f(face->s[k], face->t[k]);
            glVertex3f(v->x, v->y, v->z);
        }
        if (skybox->multi)
            glEnd();
    }
    if (!skybox->multi)
        glEnd();

    glPopMatrix();
    glDepthMask(GL_TRUE);
}

void skybox_free(Skybox *skybox) {
    int faces = skybox->multi ? 6 : 1;
    for (int f = 0; f < faces; f++)
        tex_free(skybox->face[f].texture);
    free(skybox);
}

/* ---------------------------------------------------------------------------
 * Rectangles
 * ------------------------------------------------------------------------- */

void rect3d_init(Rect3d *rect, int texture, float width, float height) {
    // The quad is centred on the origin in the z = 0 plane. Width 4 gives x = -2 to 2, and texture
    // (0, 0) sits on the top-left corner (-w, h).
    static const float texcoord[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float w = width / 2, h = height / 2;
    const float vertex[4][3] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
    memcpy(rect->texcoord, texcoord, sizeof texcoord);
    memcpy(rect->vertex, vertex, sizeof vertex);
    rect->texture = texture;
}

void rect3d_render(const Rect3d *rect) {
    tex_bind(rect->texture);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
        glTexCoord2fv(rect->texcoord[k]);
        glVertex3fv(rect->vertex[k]);
    }
    glEnd();
}

void rect2d_init(Rect2d *rect, int texture, int width, int height) {
    // t = 1 lies on the y0 edge, and t = 0 on the y1 edge.
    static const float texcoord[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    rect->texture = texture;
    // The rectangle is centred in the driver's window. With a window width of 800 and a rectangle
    // width of 200, x0 = 300 and x1 = 500.
    rect->x0 = (float)(glDriver.width - width) / 2;
    rect->x1 = (float)(glDriver.width + width) / 2;
    rect->y0 = (float)(glDriver.height - height) / 2;
    rect->y1 = (float)(glDriver.height + height) / 2;
    const float vertex[4][2] = {
        {rect->x0, rect->y0}, {rect->x1, rect->y0}, {rect->x1, rect->y1}, {rect->x0, rect->y1}};
    memcpy(rect->vertex, vertex, sizeof vertex);
    memcpy(rect->texcoord, texcoord, sizeof texcoord);
}

void rect2d_render(const Rect2d *rect) {
    quad_draw2d(rect->texture, rect->vertex, rect->texcoord);
}

void quad_unitUpright(float vertex[4][2], float texcoord[4][2]) {
    static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // As in rect2d_init, t is flipped against y: the corner at y = 0 takes t = 1.
    static const float texels[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    memcpy(vertex, corners, sizeof corners);
    memcpy(texcoord, texels, sizeof texels);
}

void quad_draw2d(int texture, const float vertex[4][2], const float texcoord[4][2]) {
    // The texture is bound before glBegin, and the quad is then sent corner by corner in the given
    // order.
    tex_bind(texture);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
        glTexCoord2fv(texcoord[k]);
        glVertex2fv(vertex[k]);
    }
    glEnd();
}
