/*
 * mesh3ds.cpp - immediate-mode drawing of loaded 3DS scenes (see mesh3ds.h).
 *
 * Every function draws one GL_TRIANGLES batch across all meshes, broken only
 * where a texture is bound or lighting switched. Materials and textures are
 * compared by identity with the previous face's, across mesh boundaries, so
 * a run of faces sharing a material sends it once.
 */
#include "scene/mesh3ds.h"

#include "resources/model3ds.h"
#include "resources/texture.h"

#include <GL/gl.h>

/* Stands in for a face that no material group named. Same values as a
 * material read without colour chunks: white diffuse, no texture. */
static const Material3ds defaultMaterial = {
    NULL, NULL, "", "", -1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};

static const float noTexCoord[2] = {0, 0};

static inline const Material3ds *face_material(const Face3ds *face) {
    return face->material ? face->material : &defaultMaterial;
}

/* Faces of the mesh to draw: faceCount x fraction truncated, within
 * [0, faceCount]; NaN draws none. */
static int faces_drawn(const Mesh3ds *mesh, float fraction) {
    float n = (float)mesh->faceCount * fraction;
    if (!(n >= 1.0f))
        return 0;
    if (n >= (float)mesh->faceCount)
        return mesh->faceCount;
    return (int)n;
}

/* A mesh may carry fewer texture coordinate pairs than vertices, or none. */
static inline const float *tex_coord(const Mesh3ds *mesh, int vertex) {
    return vertex < mesh->texCoordCount ? mesh->texCoords[vertex] : noTexCoord;
}

/* Colours get alpha 1: a material's transparency is not drawn. */
static void send_material(const Material3ds *material) {
    const float *rgb[3] = {material->ambient, material->diffuse, material->specular};
    const GLenum names[3] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
    for (int i = 0; i < 3; i++) {
        GLfloat colour[4] = {rgb[i][0], rgb[i][1], rgb[i][2], 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, names[i], colour);
    }
    /* GL refuses exponents outside [0, 128] and would keep the previous one. */
    float shininess = material->shininess;
    if (!(shininess >= 0.0f))
        shininess = 0.0f;
    else if (shininess > 128.0f)
        shininess = 128.0f;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

static inline void corners(const Mesh3ds *mesh, const Face3ds *face) {
    glVertex3fv(&mesh->vertices[face->a].position.x);
    glVertex3fv(&mesh->vertices[face->b].position.x);
    glVertex3fv(&mesh->vertices[face->c].position.x);
}

static inline void smooth_corner(const Mesh3ds *mesh, int vertex) {
    glNormal3fv(&mesh->vertices[vertex].normal.x);
    glVertex3fv(&mesh->vertices[vertex].position.x);
}

static inline void textured_corner(const Mesh3ds *mesh, int vertex) {
    glTexCoord2fv(tex_coord(mesh, vertex));
    glVertex3fv(&mesh->vertices[vertex].position.x);
}

/* ---------------------------------------------------------------------------
 * Styles
 * ------------------------------------------------------------------------- */

void render_fast3ds(const Scene3ds *scene, float fraction) {
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++)
            corners(mesh, &mesh->faces[f]);
    }
    glEnd();
}

void render_flat3ds(const Scene3ds *scene, float fraction) {
    const Material3ds *previous = NULL;
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++) {
            const Face3ds *face = &mesh->faces[f];
            const Material3ds *material = face_material(face);
            if (material != previous) {
                send_material(material);
                previous = material;
            }
            glNormal3fv(&face->normal.x);
            corners(mesh, face);
        }
    }
    glEnd();
}

void render_smooth3ds(const Scene3ds *scene, float fraction) {
    const Material3ds *previous = NULL;
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++) {
            const Face3ds *face = &mesh->faces[f];
            const Material3ds *material = face_material(face);
            if (material != previous) {
                send_material(material);
                previous = material;
            }
            smooth_corner(mesh, face->a);
            smooth_corner(mesh, face->b);
            smooth_corner(mesh, face->c);
        }
    }
    glEnd();
}

void render_texture3ds(const Scene3ds *scene, float fraction) {
    const Material3ds *previous = NULL;
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++) {
            const Face3ds *face = &mesh->faces[f];
            const Material3ds *material = face_material(face);
            /* Nothing else binds during the call, so a texture can only
             * need binding where the material changes. */
            if (material != previous) {
                if (material->texture >= 0) {
                    glEnd();
                    tex_bind(material->texture);
                    glBegin(GL_TRIANGLES);
                }
                previous = material;
            }
            textured_corner(mesh, face->a);
            textured_corner(mesh, face->b);
            textured_corner(mesh, face->c);
        }
    }
    glEnd();
}

/* Vertex normals and positions, for the sphere-mapped styles. */
static void draw_normals(const Scene3ds *scene, float fraction) {
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++) {
            const Face3ds *face = &mesh->faces[f];
            smooth_corner(mesh, face->a);
            smooth_corner(mesh, face->b);
            smooth_corner(mesh, face->c);
        }
    }
    glEnd();
}

void render_env3ds(const Scene3ds *scene, float fraction) {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    draw_normals(scene, fraction);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void render_cellshaded3ds(const Scene3ds *scene, float fraction) {
    glEnable(GL_TEXTURE_GEN_S);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    draw_normals(scene, fraction);
    glDisable(GL_TEXTURE_GEN_S);
}

void render_3ds(const Scene3ds *scene, float fraction) {
    const Material3ds *previous = NULL;
    bool lit = false;
    glBegin(GL_TRIANGLES);
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        int n = faces_drawn(mesh, fraction);
        for (int f = 0; f < n; f++) {
            const Face3ds *face = &mesh->faces[f];
            const Material3ds *material = face_material(face);
            if (material != previous) {
                glEnd();
                if (material->texture < 0) {
                    if (!lit) {
                        glDisable(GL_TEXTURE_2D);
                        glEnable(GL_LIGHTING);
                        glEnable(GL_LIGHT0);
                        lit = true;
                    }
                    send_material(material);
                } else {
                    if (lit) {
                        glDisable(GL_LIGHTING);
                        glEnable(GL_TEXTURE_2D);
                        lit = false;
                    }
                    tex_bind(material->texture);
                }
                glBegin(GL_TRIANGLES);
                previous = material;
            }
            if (lit) {
                glNormal3fv(&face->normal.x);
                corners(mesh, face);
            } else {
                textured_corner(mesh, face->a);
                textured_corner(mesh, face->b);
                textured_corner(mesh, face->c);
            }
        }
    }
    glEnd();
    if (lit) {
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
    }
}
