/*
 * kit.cpp - helpers shared by the section types; see kit.h.
 */
#include "sections/kit.h"

#include "gl/gldrv.h"
#include "resources/cache.h"
#include "resources/model3ds.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "scene/mesh3ds.h"
#include "scene/particle.h"
#include "scene/quads.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <unordered_map>
#include <vector>

// Divides by the section's `duration`; kit_progressSpan below divides by `end - start` instead, so
// the two can differ for the same section.
float kit_progress(void) {
    return mySection->localTime / mySection->duration;
}

float kit_progressSpan(void) {
    return mySection->localTime / (mySection->end - mySection->start);
}

float kit_lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Example: a 0, b 10, time 3, span 4 gives 10 * 3 = 30, then 30 / 4 = 7.5.
float kit_sweep(float a, float b, float time, float span) {
    return a + (b - a) * time / span;
}

float kit_mix(float a, float b, float r) {
    return a * (1.0f - r) + b * r;
}

void kit_begin2d(GLenum source, GLenum destination) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(source, destination);
    camera_set2d();
}

void kit_beginBlendCodes(float source, float destination) {
    glDisable(GL_DEPTH_TEST);
    gldrv_SetBlendingMode(source, destination);
}

void kit_endBlend(void) {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void kit_end2d(void) {
    camera_restore();
    kit_endBlend();
}

// With a hook, TEX_KEEP_PIXELS is added to the bits so the pixels are still in main memory when
// the hook runs; the hook must run before tex_upload, which lets them go.
int kit_loadImage(const char *path, int bits, KitImageHook beforeUpload) {
    int texture = tex_loadShared(path, beforeUpload ? bits | TEX_KEEP_PIXELS : bits);
    if (beforeUpload)
        beforeUpload(texture);
    tex_upload(texture);
    return texture;
}

static void release_texture(void *index) {
    tex_free((int)(intptr_t)index);
}

// Held by the section being loaded; made outside a load, kit_hold records nothing and the texture
// stays for the run.
int kit_frameTexture(GLenum format, int components, int bits) {
    int texture = tex_new(glDriver.rttWidth, glDriver.rttHeight, format, components);
    kit_hold(release_texture, (void *)(intptr_t)texture);
    tex_properties(texture, bits);
    tex_upload(texture);
    return texture;
}

static void destroy_model(void *model) {
    model_free((Scene3ds *)model);
}

// The cache key is folder and file joined with nothing between, always use 0. A model whose file
// cannot be stamped is not cached; the section holds it instead, so a reload loads it again.
Scene3ds *kit_loadModel(const char *folder, const char *file) {
    std::string path = std::string(folder) + file;
    Scene3ds *model = (Scene3ds *)cache_find("model", path.c_str(), 0);
    if (model)
        return model;
    FileStamp stamp = {};
    bool stamped = file_stamp(path.c_str(), &stamp);
    model = model_load(folder, file);
    mesh3ds_prepare(model);
    if (stamped)
        cache_put("model", path.c_str(), 0, stamp, model, destroy_model);
    else
        kit_hold(destroy_model, model);
    return model;
}

static void release_skybox(void *skybox) {
    skybox_free((Skybox *)skybox);
}

Skybox *kit_skybox(const char *path, int format, int multi) {
    Skybox *skybox = skybox_make(path, format, multi);
    if (!skybox)
        dkernel_error("Not enough memory for a sky box");
    kit_hold(release_skybox, skybox);
    skybox_upload(skybox);
    return skybox;
}

static void release_particles(void *system) {
    particlesystem_end((ParticleSystem *)system);
    free(system);
}

static void release_camera(void *camera) {
    camera_free((Camera *)camera);
}

Camera *kit_holdCamera(Camera *camera) {
    if (!camera)
        dkernel_error("Not enough memory for a camera");
    kit_hold(release_camera, camera);
    return camera;
}

ParticleSystem *kit_particleSystem(int count, float size) {
    ParticleSystem *system = particlesystem_init(count, size);
    kit_hold(release_particles, system);
    return system;
}

void kit_copyFrame(int texture) {
    gldrv_resolve(); /* a multisampled frame is copied from its resolved picture */
    tex_bind(texture);
    // Copies from the frame's origin into texel (0, 0), rttWidth by rttHeight, so the texture must
    // be at least that large, as kit_frameTexture makes it.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
}

// The current matrix is multiplied by each call in turn, so the last call acts first on vertices:
// with KIT_SCALE_FIRST a vertex is translated, then rotated about z, y, x, then scaled.
void kit_applyTransform(const float *value, KitTransformOrder order) {
    if (order == KIT_SCALE_FIRST) {
        glScalef(value[0], value[1], value[2]);
        glRotatef(value[3], 1, 0, 0);
        glRotatef(value[4], 0, 1, 0);
        glRotatef(value[5], 0, 0, 1);
        glTranslatef(value[6], value[7], value[8]);
    } else {
        glTranslatef(value[6], value[7], value[8]);
        glRotatef(value[3], 1, 0, 0);
        glRotatef(value[4], 0, 1, 0);
        glRotatef(value[5], 0, 0, 1);
        glScalef(value[0], value[1], value[2]);
    }
}

void kit_transform(const Motion *spline, float time, KitTransformOrder order) {
    /* Load callbacks require nine channels; the rest stays defined anyway. */
    float value[MOTION_MAX_CHANNELS] = {0};
    MotionCalcStep(spline, value, time);
    kit_applyTransform(value, order);
}

void kit_requireChannels(int index, int channels) {
    const Motion *spline = mySection->splines[index];
    // A null spline passes the check.
    if (spline != NULL && spline->channels < channels)
        dkernel_error("Spline: '%s' has %d channels, %d are needed", mySection->splineFiles[index],
                      spline->channels, channels);
}

void kit_requireAllChannels(int channels) {
    for (int i = 0; i < mySection->splineCount; i++)
        kit_requireChannels(i, channels);
}

static int input_count(KitInput input) {
    switch (input) {
    case KIT_PARAMS:
        return mySection->paramCount;
    case KIT_STRINGS:
        return mySection->stringCount;
    case KIT_SPLINES:
        return mySection->splineCount;
    }
    // Reached only for a value outside KitInput, which counts as no inputs.
    return 0;
}

bool kit_hasCount(KitInput input, KitCountRule rule, int count) {
    int given = input_count(input);
    // Example: with two strings, KIT_EXACTLY 1 is false and KIT_AT_LEAST 1 is true.
    return rule == KIT_EXACTLY ? given == count : given >= count;
}

void kit_requireCount(KitInput input, KitCountRule rule, int count, const char *format, ...) {
    if (kit_hasCount(input, rule, count))
        return;
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}

void kit_particleTexture(ParticleSystem *system, int texture) {
    /* The system frees its list itself. */
    system->textures = (int32_t *)calloc(1, sizeof(int32_t));
    if (!system->textures)
        dkernel_error("Not enough memory for %s", "a particle texture list");
    system->textures[0] = texture;
    system->textureCount = 1;
}

void AxisDrawing(void) {
    if (demoSystem.debug)
        camera_drawAxes();
}

// One thing a section holds and the function that ends it.
struct Holding {
    void (*release)(void *thing);
    void *thing;
};

// Per section, in the order kit_hold was called, so release can run newest first.
static std::unordered_map<const Section *, std::vector<Holding>> holdings;

void kit_hold(void (*release)(void *thing), void *thing) {
    Section *owner = dkernel_sectionLoading;
    // Outside a load there is no owner and nothing is recorded.
    if (owner)
        holdings[owner].push_back({release, thing});
}

void kit_releaseSection(Section *section) {
    auto held = holdings.find(section);
    // The list is taken out of the map before any release runs, so a release that calls kit_free
    // or kit_hold never edits the vector being walked.
    if (held != holdings.end()) {
        std::vector<Holding> things;
        things.swap(held->second);
        holdings.erase(held);
        // Newest first: kit_makePrivate holds the destructor after kit_alloc holds free, so the
        // record is destroyed before its block is freed.
        for (size_t i = things.size(); i-- > 0;)
            things[i].release(things[i].thing);
    }
    section->privateData = NULL;
}

void kit_free(void *block) {
    if (!block)
        return;
    // Drops every holding of this block in every section, so a kit_makePrivate record loses both
    // its destructor and its free; the caller must already have destroyed it.
    for (auto &held : holdings) {
        std::vector<Holding> &things = held.second;
        for (size_t i = things.size(); i-- > 0;)
            if (things[i].thing == block)
                things.erase(things.begin() + (long)i);
    }
    free(block);
}

int kit_heldCount(void) {
    int count = 0;
    for (const auto &held : holdings)
        count += (int)held.second.size();
    return count;
}

void *kit_alloc(size_t size, const char *what) {
    // A zero size becomes one byte, so calloc is not allowed to return null for a request that
    // cannot fail.
    void *block = calloc(1, size ? size : 1);
    if (!block)
        dkernel_error("Not enough memory for %s", what);
    kit_hold(free, block);
    return block;
}

void kit_requireAtMost(const char *type, const char *what, double value, double limit) {
    if (value > limit)
        dkernel_error("%s: %s above %.15g are not supported (%.15g given)", type, what, limit,
                      value);
}

float kit_clampCount(float value, float limit, bool *warned, const char *type, const char *what) {
    // NaN fails the comparison and is returned unchanged. Example: value 300, limit 256 returns
    // 256 and warns only if `*warned` was still false.
    if (!(value > limit))
        return value;
    if (!*warned) {
        *warned = true;
        dkernel_warning("%s: %s above %.15g are cut to %.15g (%.15g asked)\n", type, what, limit,
                        limit, value);
    }
    return limit;
}

unsigned char kit_lowByte(float value) {
    if (!isfinite(value))
        return 0;
    /* Exact for every float, where a conversion to int would overflow. */
    return (unsigned char)(int)fmod(trunc((double)value), 256.0);
}
