/*
 * fuzz_3ds.cpp - libFuzzer target for 3DS scene files.
 *
 * Each input is read in memory through model_read, with the fatal exit
 * turned into an exception. Texture map names are joined to a temporary
 * folder that holds one small image, "checker.tga", so that maps load as
 * well as fail. A scene that loads must hold together: every corner inside
 * its vertex list, every face material one of the scene's, names terminated,
 * weights between 0 and 1. The scene and the textures are released after
 * every input, so each one starts from an empty texture table.
 */
#include "kernel/demo.h"
#include "resources/model3ds.h"
#include "resources/texture.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

struct FuzzFatal {};

static void fuzz_throw(const char *) {
    throw FuzzFatal();
}

static char fuzz_dir[] = "/tmp/fuzz-3ds-XXXXXX";
static std::string fuzz_folder;
static std::string fuzz_texture;

static void fuzz_removeDir(void) {
    unlink(fuzz_texture.c_str());
    rmdir(fuzz_dir);
}

/* A 2 x 2 24-bit TGA. */
static void fuzz_writeTexture(void) {
    static const unsigned char tga[18 + 12] = {0, 0, 2,   0, 0, 0, 0,   0,   0,   0,
                                               0, 0, 2,   0, 2, 0, 24,  0,   255, 0,
                                               0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    FILE *file = fopen(fuzz_texture.c_str(), "wb");
    if (!file || fwrite(tga, 1, sizeof tga, file) != sizeof tga)
        abort();
    fclose(file);
}

static void fuzz_check(const Scene3ds *scene) {
    for (int m = 0; m < scene->meshCount; m++) {
        const Mesh3ds *mesh = &scene->meshes[m];
        if (memchr(mesh->name, 0, sizeof mesh->name) == NULL)
            abort();
        if (mesh->faceCount < 0 || mesh->vertexCount < 0 || mesh->texCoordCount < 0)
            abort();
        for (int f = 0; f < mesh->faceCount; f++) {
            const Face3ds *face = &mesh->faces[f];
            if (face->a >= mesh->vertexCount || face->b >= mesh->vertexCount ||
                face->c >= mesh->vertexCount)
                abort();
            if (face->material) {
                const Material3ds *material = scene->materials;
                while (material && material != face->material)
                    material = material->next;
                if (!material)
                    abort();
            }
        }
        for (int v = 0; v < mesh->vertexCount; v++)
            if (!(mesh->vertices[v].weight >= 0.0f && mesh->vertices[v].weight <= 1.0f))
                abort();
        for (int t = 0; t < mesh->texCoordCount; t++)
            (void)mesh->texCoords[t][1]; /* ASan checks the pairs are there */
    }
    for (const Material3ds *material = scene->materials; material; material = material->next) {
        if (!memchr(material->name, 0, sizeof material->name) ||
            !memchr(material->mapName, 0, sizeof material->mapName))
            abort();
        if (material->next && material->next->prev != material)
            abort();
        if (material->texture >= tex_number)
            abort();
    }
}

static void fuzz_clearTextures(void) {
    for (int i = 0; i < tex_number; i++)
        tex_free(i);
    tex_number = 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    dkernel_errorHook = fuzz_throw;
    if (!mkdtemp(fuzz_dir))
        abort();
    fuzz_folder = std::string(fuzz_dir) + "/";
    fuzz_texture = fuzz_folder + "checker.tga";
    fuzz_writeTexture();
    atexit(fuzz_removeDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        Scene3ds *scene = model_read(data, size, fuzz_folder.c_str(), "fuzz.3ds");
        fuzz_check(scene);
        model_free(scene);
    } catch (const FuzzFatal &) {
    }
    fuzz_clearTextures();
    return 0;
}
