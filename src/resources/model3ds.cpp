/*
 * model3ds.cpp - 3DS scene files (see model3ds.h).
 *
 * The file is read into memory once and walked with a bounds-checked cursor.
 * Chunks nest: each reader takes its parent's record, reads child headers
 * until the parent's byte count reaches its length, and adds what each child
 * consumed. A handled child may consume less than its length; the rest is
 * then read as further children of the parent, which is how the material
 * groups inside a face list reach the mesh level.
 *
 * Whatever does not fit (a length below the header or past the parent, a
 * value past its chunk, an index past its list, a name too long, nesting
 * too deep) sets one failure mark; every loop stops on it and the half-built
 * scene is released, so any file ends as a scene or as the loading error.
 */
#include "resources/model3ds.h"

#include "base/error.h"
#include "resources/file.h"
#include "resources/texture.h"

#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/* Self-nesting chunks (3D3D, 4100, A200) deeper than this are refused, so a
 * file cannot exhaust the stack; real files nest two or three levels. */
#define MODEL3DS_DEPTH_MAX 16

struct Chunk3ds {
    uint16_t id;
    uint32_t length;
    uint32_t read; /* bytes consumed, header included */
};

/* ---------------------------------------------------------------------------
 * Loader state, valid while a file is read
 * ------------------------------------------------------------------------- */

static const unsigned char *inData; /* the whole file */
static size_t inSize;
static size_t inPos;
static bool inFailed;
static int inDepth;
/* Set while a scene is built. A fatal error of the texture manager that a
 * hook turns into a jump rather than an exception leaves it set, and the next
 * read releases what was left half-built. */
static bool inProgress;
static int meshCapacity;
/* Latest material of each name: the first one found from the list's head. */
static std::unordered_map<std::string, Material3ds *> materialsByName;

static Scene3ds *Scene; /* being built; afterwards the scene last read */
static char model_dir[MODEL3DS_PATH_MAX];

/* ---------------------------------------------------------------------------
 * Primitives: each takes its bytes from the cursor and counts them in
 * `chunk`; past the chunk's length they fail and read zero.
 * ------------------------------------------------------------------------- */

static const unsigned char *take(Chunk3ds *chunk, uint32_t bytes) {
    if (inFailed || chunk->length - chunk->read < bytes || inSize - inPos < bytes) {
        inFailed = true;
        return NULL;
    }
    const unsigned char *at = inData + inPos;
    inPos += bytes;
    chunk->read += bytes;
    return at;
}

/* Whether `count` records of `size` bytes fit in what is left of `chunk`;
 * checked before allocating, so memory stays in proportion to the file. */
static bool fits(const Chunk3ds *chunk, uint32_t count, uint32_t size) {
    if ((uint64_t)count * size > chunk->length - chunk->read)
        inFailed = true;
    return !inFailed;
}

static unsigned char readByte(Chunk3ds *chunk) {
    const unsigned char *at = take(chunk, 1);
    return at ? at[0] : 0;
}

static uint16_t readWord(Chunk3ds *chunk) {
    const unsigned char *at = take(chunk, 2);
    return at ? (uint16_t)(at[0] | at[1] << 8) : 0;
}

static uint32_t readDWord(Chunk3ds *chunk) {
    const unsigned char *at = take(chunk, 4);
    return at ? (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 |
                    (uint32_t)at[3] << 24
              : 0;
}

static float readFloat(Chunk3ds *chunk) {
    uint32_t bits = readDWord(chunk);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

/* Up to and including the terminating zero, which must come within
 * MODEL3DS_NAME_MAX bytes and inside the chunk. */
static void readString(char *buffer, Chunk3ds *chunk) {
    if (inFailed)
        return;
    size_t room = chunk->length - chunk->read;
    if (room > inSize - inPos)
        room = inSize - inPos;
    if (room > MODEL3DS_NAME_MAX)
        room = MODEL3DS_NAME_MAX;
    const unsigned char *end = (const unsigned char *)memchr(inData + inPos, 0, room);
    if (!end) {
        inFailed = true;
        return;
    }
    size_t bytes = (size_t)(end - (inData + inPos)) + 1;
    memcpy(buffer, take(chunk, (uint32_t)bytes), bytes);
}

/* Reads the next child header of `parent` into `child` (its `read` then
 * counts the header). False at the parent's end or on a failure; a child
 * shorter than its header or longer than what is left of its parent fails. */
static bool readChunk(const Chunk3ds *parent, Chunk3ds *child) {
    if (inFailed || parent->read >= parent->length)
        return false;
    Chunk3ds header = {0, parent->length - parent->read, 0};
    child->id = readWord(&header);
    child->length = readDWord(&header);
    child->read = header.read;
    if (inFailed || child->length < 6 || child->length > header.length) {
        inFailed = true;
        return false;
    }
    return true;
}

/* Seeks over the rest of a chunk, which then counts as fully read. */
static void skip(Chunk3ds *chunk) {
    take(chunk, chunk->length - chunk->read);
}

static bool enter(void) {
    if (++inDepth > MODEL3DS_DEPTH_MAX)
        inFailed = true;
    return !inFailed;
}

/* ---------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------- */

static Material3ds *GetMaterial(void) {
    Material3ds *material = (Material3ds *)calloc(1, sizeof(Material3ds));
    if (!material) {
        inFailed = true;
        return NULL;
    }
    material->texture = -1;
    material->diffuse[0] = material->diffuse[1] = material->diffuse[2] = 1.0f;
    material->shininess = 1.0f;
    material->uScale = material->vScale = 1.0f;
    return material;
}

/* Grows the mesh array by doubling: one copy per object would make a file of
 * many small objects quadratic to read. */
static Mesh3ds *GetMeshObj(void) {
    if (Scene->meshCount == meshCapacity) {
        int capacity = meshCapacity ? meshCapacity * 2 : 4;
        Mesh3ds *meshes = (Mesh3ds *)realloc(Scene->meshes, (size_t)capacity * sizeof(Mesh3ds));
        if (!meshes) {
            inFailed = true;
            return NULL;
        }
        Scene->meshes = meshes;
        meshCapacity = capacity;
    }
    Mesh3ds *mesh = &Scene->meshes[Scene->meshCount++];
    memset(mesh, 0, sizeof *mesh);
    return mesh;
}

/* A list replaces any earlier list of the same kind in the mesh. At least one
 * record is allocated, so an empty face list still marks the mesh as having
 * one. */
static void *newList(void *old, uint32_t count, size_t size) {
    void *list = calloc(count ? count : 1, size);
    if (!list) {
        inFailed = true;
        return NULL;
    }
    free(old);
    return list;
}

/* ---------------------------------------------------------------------------
 * Chunk readers
 * ------------------------------------------------------------------------- */

static void readColor(float *colour, Chunk3ds *parent) {
    colour[0] = colour[1] = colour[2] = 0.0f;
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        switch (child.id) {
        case 0x0010:
        case 0x0013:
            for (int i = 0; i < 3; i++)
                colour[i] = readFloat(&child);
            break;
        case 0x0011:
        case 0x0012:
            for (int i = 0; i < 3; i++)
                colour[i] = (float)readByte(&child) / 255.0f;
            break;
        default:
            skip(&child);
        }
        parent->read += child.read;
    }
}

static float readPercentage(Chunk3ds *parent) {
    float value = 0.0f;
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        switch (child.id) {
        case 0x0030:
            value = (float)readWord(&child) / 100.0f;
            break;
        case 0x0031:
            value = readFloat(&child);
            break;
        default:
            skip(&child);
        }
        parent->read += child.read;
    }
    return value;
}

static void readMapName(Material3ds *material, Chunk3ds *chunk) {
    readString(material->mapName, chunk);
    if (inFailed)
        return;
    char path[MODEL3DS_PATH_MAX];
    if ((size_t)snprintf(path, sizeof path, "%s%s", model_dir, material->mapName) >= sizeof path) {
        inFailed = true;
        return;
    }
    material->texture = tex_load(path);
}

static void ReadMaterial(Material3ds *material, Chunk3ds *parent) {
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        switch (child.id) {
        case 0xA000:
            readString(material->name, &child);
            break;
        case 0xA010:
            readColor(material->ambient, &child);
            break;
        case 0xA020:
            readColor(material->diffuse, &child);
            break;
        case 0xA030:
            readColor(material->specular, &child);
            break;
        case 0xA040:
            material->shininess = readPercentage(&child);
            break;
        case 0xA041:
            material->shininessStrength = readPercentage(&child);
            break;
        case 0xA050:
            material->transparency = readPercentage(&child);
            break;
        case 0xA081:
            material->twoSided = 1;
            break;
        case 0xA200:
            if (enter())
                ReadMaterial(material, &child);
            inDepth--;
            break;
        case 0xA300:
            readMapName(material, &child);
            break;
        case 0xA351:
            material->tiling = readWord(&child);
            break;
        case 0xA354:
            material->uScale = readFloat(&child);
            break;
        case 0xA356:
            material->vScale = readFloat(&child);
            break;
        case 0xA358:
            material->uOffset = readFloat(&child);
            break;
        case 0xA35A:
            material->vOffset = readFloat(&child);
            break;
        case 0xA35C:
            material->rotation = readFloat(&child);
            break;
        default:
            skip(&child);
        }
        parent->read += child.read;
    }
}

static void readVertices(Mesh3ds *mesh, Chunk3ds *chunk) {
    uint16_t count = readWord(chunk);
    if (!fits(chunk, count, 12))
        return;
    Vertex3ds *vertices = (Vertex3ds *)newList(mesh->vertices, count, sizeof(Vertex3ds));
    if (!vertices)
        return;
    mesh->vertices = vertices;
    mesh->vertexCount = count;
    for (int i = 0; i < count; i++) {
        float x = readFloat(chunk), y = readFloat(chunk), z = readFloat(chunk);
        vertices[i].position = {x, z, -y}; /* the file's z up becomes y up */
    }
}

static void readFaces(Mesh3ds *mesh, Chunk3ds *chunk) {
    uint16_t count = readWord(chunk);
    if (!fits(chunk, count, 8))
        return;
    Face3ds *faces = (Face3ds *)newList(mesh->faces, count, sizeof(Face3ds));
    if (!faces)
        return;
    mesh->faces = faces;
    mesh->faceCount = count;
    for (int i = 0; i < count; i++) {
        faces[i].a = readWord(chunk);
        faces[i].b = readWord(chunk);
        faces[i].c = readWord(chunk);
        faces[i].flags = readWord(chunk);
    }
}

static void ReadFaceMaterials(Mesh3ds *mesh, Chunk3ds *chunk) {
    char name[MODEL3DS_NAME_MAX];
    readString(name, chunk);
    uint16_t count = readWord(chunk);
    if (!mesh->faces || !fits(chunk, count, 2)) {
        inFailed = true;
        return;
    }
    auto found = materialsByName.find(name);
    Material3ds *material = found == materialsByName.end() ? NULL : found->second;
    for (int i = 0; i < count; i++) {
        uint16_t face = readWord(chunk);
        if (face >= mesh->faceCount) {
            inFailed = true;
            return;
        }
        mesh->faces[face].material = material;
    }
}

static void readTexCoords(Mesh3ds *mesh, Chunk3ds *chunk) {
    uint16_t count = readWord(chunk);
    if (!fits(chunk, count, 8))
        return;
    float(*texCoords)[2] = (float(*)[2])newList(mesh->texCoords, count, sizeof *texCoords);
    if (!texCoords)
        return;
    mesh->texCoords = texCoords;
    mesh->texCoordCount = count;
    for (int i = 0; i < count; i++) {
        texCoords[i][0] = readFloat(chunk);
        texCoords[i][1] = readFloat(chunk);
    }
}

static void ReadObject(Mesh3ds *mesh, Chunk3ds *parent) {
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        switch (child.id) {
        case 0x4100:
            if (enter())
                ReadObject(mesh, &child);
            inDepth--;
            break;
        case 0x4110:
            readVertices(mesh, &child);
            break;
        case 0x4120:
            readFaces(mesh, &child);
            break;
        case 0x4130:
            ReadFaceMaterials(mesh, &child);
            break;
        case 0x4140:
            readTexCoords(mesh, &child);
            break;
        case 0x4165:
            mesh->meshColor = readByte(&child);
            break;
        default: /* smoothing groups (4150) among others */
            skip(&child);
        }
        parent->read += child.read;
    }
}

/* Corners are checked once the object is complete, since nothing orders the
 * face list after the vertex list. */
static void checkCorners(const Mesh3ds *mesh) {
    for (int i = 0; i < mesh->faceCount && !inFailed; i++) {
        const Face3ds *face = &mesh->faces[i];
        if (face->a >= mesh->vertexCount || face->b >= mesh->vertexCount ||
            face->c >= mesh->vertexCount)
            inFailed = true;
    }
}

static void readKeyframer(Chunk3ds *parent) {
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        skip(&child);
        parent->read += child.read;
    }
}

static void ChunkReader(Chunk3ds *parent) {
    Chunk3ds child;
    while (readChunk(parent, &child)) {
        switch (child.id) {
        case 0x3D3D:
            if (enter())
                ChunkReader(&child);
            inDepth--;
            break;
        case 0x4000: {
            Mesh3ds *mesh = GetMeshObj();
            if (!mesh)
                break;
            readString(mesh->name, &child);
            ReadObject(mesh, &child);
            checkCorners(mesh);
            break;
        }
        case 0xAFFF: {
            Material3ds *material = GetMaterial();
            if (!material)
                break;
            /* Linked first so that a failure releases it with the rest. */
            material->next = Scene->materials;
            if (Scene->materials)
                Scene->materials->prev = material;
            Scene->materials = material;
            ReadMaterial(material, &child);
            materialsByName[material->name] = material;
            break;
        }
        case 0xB000:
            readKeyframer(&child);
            break;
        default:
            skip(&child);
        }
        parent->read += child.read;
    }
}

/* ---------------------------------------------------------------------------
 * Scenes
 * ------------------------------------------------------------------------- */

void HFree3dsScene(Scene3ds *scene) {
    if (!scene)
        return;
    for (int i = scene->meshCount - 1; i >= 0; i--) {
        free(scene->meshes[i].texCoords);
        free(scene->meshes[i].faces);
        free(scene->meshes[i].vertices);
    }
    free(scene->meshes);
    free(scene->drawArrays);
    free(scene);
}

void model_free(Scene3ds *scene) {
    if (!scene)
        return;
    if (scene == Scene) /* model_upload_tex must not reach it any more */
        Scene = NULL;
    Material3ds *material = scene->materials;
    while (material) {
        Material3ds *next = material->next;
        if (material->texture >= 0)
            tex_free(material->texture);
        free(material);
        material = next;
    }
    HFree3dsScene(scene);
}

static void model_endRead(void) {
    inProgress = false;
    inData = NULL;
    inSize = inPos = 0;
    materialsByName.clear();
}

/* Builds a scene from the file in memory; none when it is not a scene or is
 * malformed. */
static Scene3ds *model_parse(const unsigned char *data, size_t size) {
    if (inProgress) /* an earlier read ended by a jump */
        model_free(Scene);
    inProgress = true;
    inData = data;
    inSize = size;
    inPos = 0;
    inFailed = false;
    inDepth = 0;
    meshCapacity = 0;
    materialsByName.clear();

    Scene = (Scene3ds *)calloc(1, sizeof(Scene3ds));
    if (!Scene) {
        model_endRead();
        return NULL;
    }
    Chunk3ds file = {0, size > UINT32_MAX ? UINT32_MAX : (uint32_t)size, 0};
    Chunk3ds main;
    if (readChunk(&file, &main) && main.id == 0x4D4D) {
        /* A texture error thrown by a hook (tests, fuzzers) passes through
         * here: the half-built scene goes with it. */
        try {
            ChunkReader(&main);
        } catch (...) {
            model_free(Scene);
            Scene = NULL;
            model_endRead();
            throw;
        }
    } else {
        inFailed = true;
    }

    if (inFailed) {
        model_free(Scene);
        Scene = NULL;
    }
    model_endRead();
    return Scene;
}

static bool model_readFile(FILE *file, std::vector<unsigned char> *bytes) {
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0)
        bytes->reserve((size_t)info.st_size);
    unsigned char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes->insert(bytes->end(), block, block + got);
    return !ferror(file);
}

Scene3ds *HRead3dsScene(FILE *file) {
    std::vector<unsigned char> bytes;
    if (!model_readFile(file, &bytes))
        return NULL;
    return model_parse(bytes.data(), bytes.size());
}

Scene3ds *model_read(const void *data, size_t size, const char *folder, const char *name) {
    if (strlen(folder) >= sizeof model_dir)
        dkernel_error("3DS: error loading '%s'\n", name);
    strcpy(model_dir, folder);
    Scene3ds *scene = model_parse((const unsigned char *)data, size);
    if (!scene)
        dkernel_error("3DS: error loading '%s'\n", name);
    calculateNormals(scene);
    return scene;
}

Scene3ds *model_load(const char *folder, const char *file) {
    char path[MODEL3DS_PATH_MAX];
    if ((size_t)snprintf(path, sizeof path, "%s%s", folder, file) >= sizeof path)
        dkernel_error("3DS: error loading '%s'\n", file);
    size_t size = 0;
    unsigned char *bytes = file_readAll(path, &size, SIZE_MAX);
    if (!bytes && (errno == EINVAL || errno == ENOMEM || errno == EIO))
        dkernel_error("3DS: error loading '%s'\n", file);
    if (!bytes)
        dkernel_error("3DS: file '%s' not found\n", file);
    /* freed too when a hooked fatal error (tests) passes through */
    std::unique_ptr<unsigned char, void (*)(void *)> owned(bytes, free);
    Scene3ds *scene = model_read(bytes, size, folder, file);
    owned.reset();
    model_upload_tex();
    return scene;
}

/* ---------------------------------------------------------------------------
 * Normals and textures
 * ------------------------------------------------------------------------- */

/* A face without a defined direction (zero area, or corners too far out for
 * a finite length) gets the zero normal and adds nothing to its corners'
 * direction, though it still counts in their average. */
static Vector faceNormal(const Vector *p, const Vector *q, const Vector *r) {
    Vector a = {p->x - q->x, p->y - q->y, p->z - q->z};
    Vector b = {r->x - q->x, r->y - q->y, r->z - q->z};
    Vector n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double length = sqrt((double)n.x * n.x + (double)n.y * n.y + (double)n.z * n.z);
    if (!(length > 0.0 && length <= FLT_MAX))
        return Vector{0.0f, 0.0f, 0.0f};
    float scale = -1.0f / (float)length;
    return Vector{n.x * scale, n.y * scale, n.z * scale};
}

void calculateNormals(Scene3ds *scene) {
    for (int m = 0; m < scene->meshCount; m++) {
        Mesh3ds *mesh = &scene->meshes[m];
        Vertex3ds *vertices = mesh->vertices;
        for (int v = 0; v < mesh->vertexCount; v++) {
            vertices[v].normal = Vector{0.0f, 0.0f, 0.0f};
            vertices[v].weight = 0.0f;
        }
        for (int f = 0; f < mesh->faceCount; f++) {
            Face3ds *face = &mesh->faces[f];
            face->normal = faceNormal(&vertices[face->a].position, &vertices[face->b].position,
                                      &vertices[face->c].position);
            for (uint16_t corner : {face->a, face->b, face->c}) {
                Vertex3ds *vertex = &vertices[corner];
                vertex->normal.x += face->normal.x;
                vertex->normal.y += face->normal.y;
                vertex->normal.z += face->normal.z;
                vertex->weight += 1.0f;
            }
        }
        /* A vertex that no face uses keeps the zero normal and weight 0. */
        for (int v = 0; v < mesh->vertexCount; v++) {
            Vertex3ds *vertex = &vertices[v];
            if (vertex->weight == 0.0f)
                continue;
            vertex->weight = 1.0f / vertex->weight;
            vertex->normal.x *= vertex->weight;
            vertex->normal.y *= vertex->weight;
            vertex->normal.z *= vertex->weight;
        }
    }
}

void model_upload_tex(void) {
    if (!Scene)
        return;
    for (Material3ds *material = Scene->materials; material; material = material->next)
        if (material->texture >= 0)
            tex_upload(material->texture);
}
