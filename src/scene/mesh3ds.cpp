/*
 * mesh3ds.cpp - drawing of loaded 3DS scenes from vertex arrays (see
 * mesh3ds.h).
 *
 * At the first draw of a scene (or in mesh3ds_prepare) every face is laid out
 * as three corners in one block: positions, face normals, vertex normals and
 * texture coordinates, meshes one after another, together with the runs of
 * faces that share a material. A draw walks the runs, makes the same state
 * changes in the same order as a face-by-face walk would (materials and
 * textures compared by identity with the previous face's, across mesh
 * boundaries), and sends each stretch of faces between two changes with one
 * glDrawArrays. Afterwards the current normal and texture coordinate are set
 * to the last ones drawn, as sending the corners one by one would leave them.
 */
#include "scene/mesh3ds.h"

#include "base/error.h"
#include "resources/model3ds.h"
#include "resources/texture.h"

#include <GL/gl.h>
#include <stdint.h>
#include <stdlib.h>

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

/* ---------------------------------------------------------------------------
 * Arrays
 * ------------------------------------------------------------------------- */

struct MeshRun {
    int first, count; /* faces within the mesh */
    const Material3ds *material;
};

/* What a mesh was when its arrays were laid out; a scene rebuilt since
 * (other arrays or counts) gets new arrays. */
struct MeshLayout {
    const Face3ds *faces;
    const Vertex3ds *vertices;
    const float (*texCoords)[2];
    int faceCount, vertexCount, texCoordCount;
    int firstFace;   /* within the scene's arrays */
    int firstVertex; /* within the shared vertex arrays */
    int firstRun, runCount;
};

struct MeshArrays {
    const Mesh3ds *meshes;
    int meshCount;
    MeshLayout *layout;
    MeshRun *runs;
    float *position;     /* 9 floats a face */
    float *faceNormal;   /* 9 */
    float *vertexNormal; /* 9 */
    float *texCoord;     /* 6 */
    /* Shared vertices, for the styles without face normals: each mesh's
     * vertices once and its faces as corner indices, so that far fewer
     * bytes go to the renderer per draw. */
    float *sharedPosition; /* 3 floats a vertex */
    float *sharedNormal;   /* 3 */
    float *sharedTexCoord; /* 2, (0, 0) where the mesh has none */
    uint16_t *index;       /* 3 a face, within its mesh */
};

static bool layout_matches(const MeshArrays *arrays, const Scene3ds *scene) {
    if (arrays->meshes != scene->meshes || arrays->meshCount != scene->meshCount)
        return false;
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        const MeshLayout *l = &arrays->layout[m];
        if (l->faces != mesh->faces || l->vertices != mesh->vertices ||
            l->texCoords != (const float(*)[2])mesh->texCoords || l->faceCount != mesh->faceCount ||
            l->vertexCount != mesh->vertexCount || l->texCoordCount != mesh->texCoordCount)
            return false;
    }
    return true;
}

static void copy3(float *to, const Vector &v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

/* One allocation holds the record and every array, so that the scene's
 * owner frees it without knowing its layout. */
static MeshArrays *build_arrays(const Scene3ds *scene) {
    size_t faces = 0, runs = 0, vertices = 0;
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        if (mesh->faceCount > 0)
            faces += (size_t)mesh->faceCount;
        if (mesh->vertexCount > 0)
            vertices += (size_t)mesh->vertexCount;
        for (int f = 0; f < mesh->faceCount; f++)
            runs += f == 0 || mesh->faces[f].material != mesh->faces[f - 1].material;
    }
    size_t meshes = scene->meshCount > 0 ? (size_t)scene->meshCount : 0;
    size_t size = sizeof(MeshArrays) + meshes * sizeof(MeshLayout) + runs * sizeof(MeshRun) +
                  faces * (9 + 9 + 9 + 6) * sizeof(float) + vertices * (3 + 3 + 2) * sizeof(float) +
                  faces * 3 * sizeof(uint16_t);
    unsigned char *block = (unsigned char *)malloc(size);
    if (!block)
        dkernel_error("Not enough memory to draw a 3DS scene");
    MeshArrays *arrays = (MeshArrays *)block;
    block += sizeof(MeshArrays);
    arrays->layout = (MeshLayout *)block;
    block += meshes * sizeof(MeshLayout);
    arrays->runs = (MeshRun *)block;
    block += runs * sizeof(MeshRun);
    arrays->position = (float *)block;
    arrays->faceNormal = arrays->position + faces * 9;
    arrays->vertexNormal = arrays->faceNormal + faces * 9;
    arrays->texCoord = arrays->vertexNormal + faces * 9;
    arrays->sharedPosition = arrays->texCoord + faces * 6;
    arrays->sharedNormal = arrays->sharedPosition + vertices * 3;
    arrays->sharedTexCoord = arrays->sharedNormal + vertices * 3;
    arrays->index = (uint16_t *)(arrays->sharedTexCoord + vertices * 2);
    arrays->meshes = scene->meshes;
    arrays->meshCount = scene->meshCount;

    int face = 0, run = 0, vertex = 0;
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        MeshLayout *l = &arrays->layout[m];
        l->faces = mesh->faces;
        l->vertices = mesh->vertices;
        l->texCoords = (const float(*)[2])mesh->texCoords;
        l->faceCount = mesh->faceCount;
        l->vertexCount = mesh->vertexCount;
        l->texCoordCount = mesh->texCoordCount;
        l->firstFace = face;
        l->firstVertex = vertex;
        l->firstRun = run;
        for (int v = 0; v < mesh->vertexCount; v++, vertex++) {
            copy3(&arrays->sharedPosition[vertex * 3], mesh->vertices[v].position);
            copy3(&arrays->sharedNormal[vertex * 3], mesh->vertices[v].normal);
            const float *uv = tex_coord(mesh, v);
            arrays->sharedTexCoord[vertex * 2] = uv[0];
            arrays->sharedTexCoord[vertex * 2 + 1] = uv[1];
        }
        for (int f = 0; f < mesh->faceCount; f++, face++) {
            const Face3ds *source = &mesh->faces[f];
            if (f == 0 || source->material != mesh->faces[f - 1].material) {
                arrays->runs[run].first = f;
                arrays->runs[run].count = 0;
                arrays->runs[run].material = face_material(source);
                run++;
            }
            arrays->runs[run - 1].count++;
            const int corner[3] = {source->a, source->b, source->c};
            for (int k = 0; k < 3; k++)
                arrays->index[face * 3 + k] = (uint16_t)corner[k];
            for (int k = 0; k < 3; k++) {
                const Vertex3ds *vertex = &mesh->vertices[corner[k]];
                copy3(&arrays->position[face * 9 + k * 3], vertex->position);
                copy3(&arrays->faceNormal[face * 9 + k * 3], source->normal);
                copy3(&arrays->vertexNormal[face * 9 + k * 3], vertex->normal);
                const float *uv = tex_coord(mesh, corner[k]);
                arrays->texCoord[face * 6 + k * 2] = uv[0];
                arrays->texCoord[face * 6 + k * 2 + 1] = uv[1];
            }
        }
        l->runCount = run - l->firstRun;
    }
    return arrays;
}

/* The scene's arrays, laid out again when the scene was rebuilt. They are a
 * cache of what the scene holds, hence the cast. */
static const MeshArrays *arrays_of(const Scene3ds *scene) {
    MeshArrays *arrays = (MeshArrays *)scene->drawArrays;
    if (arrays && layout_matches(arrays, scene))
        return arrays;
    Scene3ds *cache = const_cast<Scene3ds *>(scene);
    free(cache->drawArrays);
    cache->drawArrays = build_arrays(scene);
    return (const MeshArrays *)cache->drawArrays;
}

void mesh3ds_prepare(Scene3ds *scene) {
    arrays_of(scene);
}

/* ---------------------------------------------------------------------------
 * Walking the runs
 * ------------------------------------------------------------------------- */

/* Faces waiting to be sent: consecutive stretches merge into one call. */
struct Batch {
    int first, count;
    int last; /* last face sent, -1 before any */
};

/* How the current walk sends faces: corners from the per-face arrays, or
 * (`shared`) indices into each mesh's shared vertices, with the arrays named
 * by the flags. */
static struct {
    const MeshArrays *arrays;
    bool shared, normals, texCoords;
} walkMode;

static void batch_flush(Batch *batch) {
    if (batch->count > 0 && walkMode.shared) {
        glDrawElements(GL_TRIANGLES, batch->count * 3, GL_UNSIGNED_SHORT,
                       walkMode.arrays->index + batch->first * 3);
        batch->last = batch->first + batch->count - 1;
    } else if (batch->count > 0) {
        glDrawArrays(GL_TRIANGLES, batch->first * 3, batch->count * 3);
        batch->last = batch->first + batch->count - 1;
    }
    batch->count = 0;
}

static void batch_add(Batch *batch, int first, int count) {
    if (batch->count > 0 && batch->first + batch->count == first) {
        batch->count += count;
        return;
    }
    batch_flush(batch);
    batch->first = first;
    batch->count = count;
}

/* Called before each run with what it needs; returns after flushing and
 * changing state where the run needs a change. */
typedef void (*RunHook)(Batch *batch, const MeshArrays *arrays, const Material3ds *material);

/* Every run within the share of its mesh, in order, then the last stretch. */
static int walk(const Scene3ds *scene, const MeshArrays *arrays, float fraction, RunHook hook) {
    Batch batch = {0, 0, -1};
    for (int m = 0; m < scene->meshCount; m++) {
        const MeshLayout *l = &arrays->layout[m];
        int n = faces_drawn(&scene->meshes[m], fraction);
        if (walkMode.shared && n > 0) { /* indices count from the mesh's first vertex */
            batch_flush(&batch);
            glVertexPointer(3, GL_FLOAT, 0, &arrays->sharedPosition[l->firstVertex * 3]);
            if (walkMode.normals)
                glNormalPointer(GL_FLOAT, 0, &arrays->sharedNormal[l->firstVertex * 3]);
            if (walkMode.texCoords)
                glTexCoordPointer(2, GL_FLOAT, 0, &arrays->sharedTexCoord[l->firstVertex * 2]);
        }
        for (int r = 0; r < l->runCount; r++) {
            const MeshRun *run = &arrays->runs[l->firstRun + r];
            if (run->first >= n)
                break;
            int count = run->first + run->count <= n ? run->count : n - run->first;
            if (hook)
                hook(&batch, arrays, run->material);
            batch_add(&batch, l->firstFace + run->first, count);
        }
    }
    batch_flush(&batch);
    return batch.last;
}

static void arrays_on(const MeshArrays *arrays, const float *normals, bool texCoords) {
    walkMode.arrays = arrays;
    walkMode.shared = false;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays->position);
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals);
    }
    if (texCoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, arrays->texCoord);
    }
}

/* Shared vertices: the pointers are set per mesh by the walk. */
static void shared_on(const MeshArrays *arrays, bool normals, bool texCoords) {
    walkMode.arrays = arrays;
    walkMode.shared = true;
    walkMode.normals = normals;
    walkMode.texCoords = texCoords;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (normals)
        glEnableClientState(GL_NORMAL_ARRAY);
    if (texCoords)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

static void arrays_off(void) {
    walkMode.shared = false;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

/* The current values a corner-by-corner draw leaves: its last corner's. */
static void leave_normal(const float *normals, int face) {
    if (face >= 0)
        glNormal3fv(&normals[face * 9 + 6]);
}

static void leave_texcoord(const MeshArrays *arrays, int face) {
    if (face >= 0)
        glTexCoord2fv(&arrays->texCoord[face * 6 + 4]);
}

/* ---------------------------------------------------------------------------
 * Styles
 * ------------------------------------------------------------------------- */

static const Material3ds *previousMaterial; /* within one draw */

static void material_hook(Batch *batch, const MeshArrays *, const Material3ds *material) {
    if (material != previousMaterial) {
        batch_flush(batch);
        send_material(material);
        previousMaterial = material;
    }
}

static void texture_hook(Batch *batch, const MeshArrays *, const Material3ds *material) {
    /* Nothing else binds during the call, so a texture can only need
     * binding where the material changes. */
    if (material != previousMaterial) {
        if (material->texture >= 0) {
            batch_flush(batch);
            tex_bind(material->texture);
        }
        previousMaterial = material;
    }
}

void render_fast3ds(const Scene3ds *scene, float fraction) {
    const MeshArrays *arrays = arrays_of(scene);
    shared_on(arrays, false, false);
    walk(scene, arrays, fraction, NULL);
    arrays_off();
}

/* Normals reach the pixels only through lighting or generated texture
 * coordinates. */
static bool normals_unused(void) {
    return !glIsEnabled(GL_LIGHTING) && !glIsEnabled(GL_TEXTURE_GEN_S) &&
           !glIsEnabled(GL_TEXTURE_GEN_T) && !glIsEnabled(GL_TEXTURE_GEN_R) &&
           !glIsEnabled(GL_TEXTURE_GEN_Q);
}

static void lit_style(const Scene3ds *scene, float fraction, bool smooth) {
    const MeshArrays *arrays = arrays_of(scene);
    const float *normals = smooth ? arrays->vertexNormal : arrays->faceNormal;
    previousMaterial = NULL;
    /* Face normals need a vertex per corner, unless nothing reads them (the
     * wireframe style); the current normal is set afterwards all the same. */
    if (smooth)
        shared_on(arrays, true, false);
    else if (normals_unused())
        shared_on(arrays, false, false);
    else
        arrays_on(arrays, normals, false);
    int last = walk(scene, arrays, fraction, material_hook);
    arrays_off();
    leave_normal(normals, last);
}

void render_flat3ds(const Scene3ds *scene, float fraction) {
    lit_style(scene, fraction, false);
}

void render_smooth3ds(const Scene3ds *scene, float fraction) {
    lit_style(scene, fraction, true);
}

void render_texture3ds(const Scene3ds *scene, float fraction) {
    const MeshArrays *arrays = arrays_of(scene);
    previousMaterial = NULL;
    shared_on(arrays, false, true);
    int last = walk(scene, arrays, fraction, texture_hook);
    arrays_off();
    leave_texcoord(arrays, last);
}

/* Vertex normals and positions, for the sphere-mapped styles. */
static void draw_normals(const Scene3ds *scene, float fraction) {
    const MeshArrays *arrays = arrays_of(scene);
    shared_on(arrays, true, false);
    int last = walk(scene, arrays, fraction, NULL);
    arrays_off();
    leave_normal(arrays->vertexNormal, last);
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

/* The mixed style: lit faces take face normals and no texture coordinates,
 * textured faces the reverse, each with the other's last value current. */
static bool mixedLit;
static int mixedLastLit, mixedLastTextured; /* faces, -1 for none yet */

static void mixed_hook(Batch *batch, const MeshArrays *arrays, const Material3ds *material) {
    if (material == previousMaterial)
        return;
    batch_flush(batch);
    if (batch->last >= 0) { /* what the faces sent so far were */
        if (mixedLit)
            mixedLastLit = batch->last;
        else
            mixedLastTextured = batch->last;
    }
    if (material->texture < 0) {
        if (!mixedLit) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            mixedLit = true;
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            leave_texcoord(arrays, mixedLastTextured);
            glEnableClientState(GL_NORMAL_ARRAY);
        }
        send_material(material);
    } else {
        if (mixedLit) {
            glDisable(GL_LIGHTING);
            glEnable(GL_TEXTURE_2D);
            mixedLit = false;
            glDisableClientState(GL_NORMAL_ARRAY);
            leave_normal(arrays->faceNormal, mixedLastLit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        tex_bind(material->texture);
    }
    previousMaterial = material;
}

void render_3ds(const Scene3ds *scene, float fraction) {
    const MeshArrays *arrays = arrays_of(scene);
    previousMaterial = NULL;
    mixedLit = false;
    mixedLastLit = mixedLastTextured = -1;
    /* Textured throughout (read now: materials may change): no face normal
     * is needed, the shared vertices do. */
    bool allTextured = true;
    for (int m = 0; m < scene->meshCount && allTextured; m++) {
        const MeshLayout *l = &arrays->layout[m];
        for (int r = 0; r < l->runCount && allTextured; r++)
            allTextured = arrays->runs[l->firstRun + r].material->texture >= 0;
    }
    if (allTextured) {
        shared_on(arrays, false, true);
    } else {
        arrays_on(arrays, NULL, true);
        glNormalPointer(GL_FLOAT, 0, arrays->faceNormal);
    }
    int last = walk(scene, arrays, fraction, mixed_hook);
    arrays_off();
    if (last >= 0) {
        if (mixedLit)
            mixedLastLit = last;
        else
            mixedLastTextured = last;
    }
    leave_normal(arrays->faceNormal, mixedLastLit);
    leave_texcoord(arrays, mixedLastTextured);
    if (mixedLit) {
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
    }
}
