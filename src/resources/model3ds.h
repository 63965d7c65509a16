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

#include <stdint.h>
#include <stdio.h>

#include "scene/math.h"

#define MODEL3DS_NAME_MAX 64 /* bytes of a name, terminating zero included */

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
};

/* `folder` ends with its separator; texture map names are joined to it. */
Scene3ds *model_load(const char *folder, const char *file);

/* Reads an open file; none when it is not a scene. */
Scene3ds *HRead3dsScene(FILE *file);
void calculateNormals(Scene3ds *scene);
void model_upload_tex(void);
void HFree3dsScene(Scene3ds *scene);

#endif
