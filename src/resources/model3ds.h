/*
 * model3ds.h - 3DS scene files: meshes, materials and their normals.
 *
 * The loader reads what the demo draws (meshes, texture coordinates, face
 * materials, material colours and one texture map) and skips the rest. Any
 * malformed file stops the demo with the loading error instead of being read
 * past its end. Scenes live until the process ends.
 */
#ifndef DEMO_RESOURCES_MODEL3DS_H
#define DEMO_RESOURCES_MODEL3DS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "scene/math.h"

#define MODEL3DS_NAME_MAX 64  /* bytes of a name, terminating zero included */
#define MODEL3DS_PATH_MAX 256 /* bytes of folder + file name, terminating zero included */

struct Material3ds {
    Material3ds *prev, *next;
    char name[MODEL3DS_NAME_MAX];
    char mapName[MODEL3DS_NAME_MAX];
    int texture; /* tex_array index, -1 for none */
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float shininessStrength;
    float transparency;
    unsigned char twoSided;
    uint16_t tiling;
    float uScale, vScale;
    float uOffset, vOffset;
    float rotation;
};

struct Face3ds {
    uint16_t a, b, c; /* corner vertex indices */
    uint16_t flags;
    Vector normal;
    Material3ds *material;
};

struct Vertex3ds {
    Vector position; /* y up: the file's (x, y, z) stored as (x, z, -y) */
    Vector normal;
    float weight;
};

struct Mesh3ds {
    char name[MODEL3DS_NAME_MAX];
    int faceCount;
    int vertexCount;
    int texCoordCount;
    Face3ds *faces;
    Vertex3ds *vertices;
    float (*texCoords)[2]; /* one (u, v) pair per vertex index */
    unsigned char meshColor;
};

struct Scene3ds {
    Material3ds *materials; /* head of the list: the last material of the file */
    int meshCount;
    Mesh3ds *meshes;
    /* Vertex arrays of the mesh renderer, one block made at the first draw
     * (or by mesh3ds_prepare); freed with the scene. */
    void *drawArrays;
};

/* `folder` ends with its separator; texture map names are joined to it. Stops
 * the demo when the file is missing or malformed; textures are uploaded. */
Scene3ds *model_load(const char *folder, const char *file);

/* The same from a file already in memory, without the upload (tests and
 * fuzzers): `name` is the file name in messages, `folder` prefixes texture map
 * names. Normals are computed. */
Scene3ds *model_read(const void *data, size_t size, const char *folder, const char *name);

/* Reads an open file (texture names joined to the folder of the last
 * model_load or model_read); none when it is not a scene or is malformed.
 * Normals are left at zero. */
Scene3ds *HRead3dsScene(FILE *file);

/* Face normals, and per vertex the plain average of the normals of the faces
 * that use it. Every face index must be below the mesh's vertexCount, which
 * the loader ensures. */
void calculateNormals(Scene3ds *scene);

/* Uploads the material textures of the scene last read. */
void model_upload_tex(void);

/* Releases the meshes and the scene record, not the materials. */
void HFree3dsScene(Scene3ds *scene);

/* Releases the scene, its materials and their textures: a scene no demo
 * uses any more, or a test's. */
void model_free(Scene3ds *scene);

#endif
