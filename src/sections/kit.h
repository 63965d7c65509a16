/*
 * kit.h - what section types share: a section's progress over its life,
 * the 2D bracket around camera_set2d, image and frame textures, transform
 * splines, the counts of a section's inputs, private records and limits on
 * per-frame counts.
 *
 * Every helper issues the same GL calls, in the same order, that a type
 * would write out by hand; the interpolation forms keep their order of
 * operations, since truncated counts and alpha bytes depend on the last bit.
 */
#ifndef DEMO_SECTIONS_KIT_H
#define DEMO_SECTIONS_KIT_H

#include "kernel/demo.h"
#include "kernel/registry.h"

#include <GL/gl.h>
#include <stddef.h>
#include <stdlib.h>

#include <new>
#include <type_traits>

struct Motion;

/* ---------------------------------------------------------------------------
 * Progress and interpolation over the running section's life
 * ------------------------------------------------------------------------- */

/* localTime / duration */
float kit_progress(void);
/* localTime / (end - start) */
float kit_progressSpan(void);
/* a + (b - a) * t */
float kit_lerp(float a, float b, float t);
/* a + (b - a) * time / span, multiplied before divided */
float kit_sweep(float a, float b, float time, float span);
/* a * (1 - r) + b * r */
float kit_mix(float a, float b, float r);

/* ---------------------------------------------------------------------------
 * The 2D bracket: depth test off, blending on, the unit square; and back
 * ------------------------------------------------------------------------- */

/* Depth test off, blending on with (source, destination), camera_set2d. */
void kit_begin2d(GLenum source, GLenum destination);
/* camera_restore, blending off, depth test on. */
void kit_end2d(void);
/* Depth test off and the blending codes of section params (-1 leaves
 * blending); a type that takes more codes sets them before camera_set2d, so
 * that a bad code stops before any matrix is pushed. kit_end2d or, without
 * the 2D view, kit_endBlend (blending off, depth test on) closes it. */
void kit_beginBlendCodes(float source, float destination);
void kit_endBlend(void);

/* ---------------------------------------------------------------------------
 * Textures
 * ------------------------------------------------------------------------- */

/* Called with the image's index while its pixels are still in main memory;
 * the upload lets them go. */
typedef void (*KitImageHook)(int texture);

/* The picture at `path` with `bits` (shared with every section that names it
 * with the same bits, and kept while the file is unchanged: tex_loadShared),
 * `beforeUpload` when given (its pixels stay in memory for it, also when the
 * picture comes from the cache), tex_upload; returns the index. */
int kit_loadImage(const char *path, int bits, KitImageHook beforeUpload = NULL);
/* A render-area-sized texture of `format` made once, with `bits`; made by a
 * load, it is the section's. */
int kit_frameTexture(GLenum format, int components, int bits);
/* Binds `texture` and copies the render area into it on the card. */
void kit_copyFrame(int texture);

/* A 3DS model from `folder` + `file`, its vertex arrays laid out now so that
 * no frame builds them; shared and kept as pictures are. */
struct Scene3ds *kit_loadModel(const char *folder, const char *file);

/* A sky box (scene/quads.h) uploaded, and a particle system: made by a load,
 * they are the section's. */
struct Skybox *kit_skybox(const char *path, int format, int multi);
struct ParticleSystem *kit_particleSystem(int count, float size);
/* `camera` (camera_init, camera_initDefault) made the section's; stops on
 * a camera that could not be made. */
struct Camera *kit_holdCamera(struct Camera *camera);

/* ---------------------------------------------------------------------------
 * Transform splines: scale xyz, rotation xyz in degrees, translation xyz
 * ------------------------------------------------------------------------- */

enum KitTransformOrder {
    KIT_SCALE_FIRST,    /* glScale, glRotate x, y, z, glTranslate */
    KIT_TRANSLATE_FIRST /* glTranslate, glRotate x, y, z, glScale */
};

/* Multiplies the nine channels of `value` onto the current matrix. */
void kit_applyTransform(const float *value, KitTransformOrder order);
/* Evaluates `spline` at `time` and multiplies it onto the current matrix. */
void kit_transform(const Motion *spline, float time, KitTransformOrder order);

/* Stops the demo unless the running section's spline `index` has at least
 * `channels` channels; load callbacks call it before they evaluate any. */
void kit_requireChannels(int index, int channels);
/* The same for every spline of the running section. */
void kit_requireAllChannels(int channels);

/* ---------------------------------------------------------------------------
 * The counts of a section's inputs
 * ------------------------------------------------------------------------- */

enum KitInput { KIT_PARAMS, KIT_STRINGS, KIT_SPLINES };
enum KitCountRule { KIT_EXACTLY, KIT_AT_LEAST };

/* True when the running section has `count` inputs of `input`, or more with
 * KIT_AT_LEAST. */
bool kit_hasCount(KitInput input, KitCountRule rule, int count);

/* Stops the demo with the type's own message, `format` and its arguments,
 * unless kit_hasCount. A load callback states each need in one line, in the
 * order its faults are to be reported. */
void kit_requireCount(KitInput input, KitCountRule rule, int count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* ---------------------------------------------------------------------------
 * Particles
 * ------------------------------------------------------------------------- */

/* Gives `system` a texture list of one: `texture`, the picture of every
 * particle (textureSlot 0). */
void kit_particleTexture(struct ParticleSystem *system, int texture);

/* ---------------------------------------------------------------------------
 * Debug drawing
 * ------------------------------------------------------------------------- */

/* The axes of the current matrices (camera_drawAxes), in debug mode only. */
void AxisDrawing(void);

/* ---------------------------------------------------------------------------
 * Private records and limits
 * ------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------
 * What a section holds
 *
 * Everything a load makes through the kit (blocks, records, frame textures,
 * sky boxes, particle systems) belongs to the section being loaded
 * (dkernel_sectionLoading) and goes when a reload drops the section; shared
 * pictures and models go with the file cache. Outside a load (preloads, a
 * frame) nothing is held: a preload's things stay for the run.
 * ------------------------------------------------------------------------- */

/* Hands `thing` to the section being loaded, to be ended by `release`. */
void kit_hold(void (*release)(void *thing), void *thing);
/* Releases what `section` holds, newest first, and clears its privateData. */
void kit_releaseSection(Section *section);
/* Frees a kit block now, whether held or not. */
void kit_free(void *block);
/* What sections hold in all: for tests and the soak. */
int kit_heldCount(void);

/* A zeroed block; a clear fatal message naming `what` when memory runs out. */
void *kit_alloc(size_t size, const char *what);

/* A zeroed record of type T hung from the running section's privateData.
 * Records are plain data: no constructor runs. */
template <typename T> T *kit_newPrivate(const char *what) {
    static_assert(std::is_trivially_default_constructible<T>::value &&
                      std::is_trivially_destructible<T>::value,
                  "a record with a constructor or destructor is made by kit_makePrivate");
    T *record = (T *)kit_alloc(sizeof(T), what);
    mySection->privateData = record;
    return record;
}

/* The same for a record with a constructor (default member values, members
 * that own memory): built in the kit's block, so that running out of memory
 * gives the kit's message. kit_deletePrivate destroys it. */
template <typename T> void kit_destroyRecord(void *record) {
    ((T *)record)->~T();
}

template <typename T> T *kit_makePrivate(const char *what) {
    static_assert(alignof(T) <= alignof(max_align_t), "the kit's blocks are not aligned for it");
    T *record = new (kit_alloc(sizeof(T), what)) T();
    kit_hold(kit_destroyRecord<T>, record); /* released before its block, held earlier */
    mySection->privateData = record;
    return record;
}

/* Destroys and frees the record that kit_makePrivate hung from `section`,
 * if any, and clears its privateData. */
template <typename T> void kit_deletePrivate(Section *section) {
    T *record = (T *)section->privateData;
    if (record) {
        record->~T();
        kit_free(record);
    }
    section->privateData = NULL;
}

/* The running section's record. */
template <typename T> T *kit_private(void) {
    return (T *)mySection->privateData;
}

/* Stops the demo with "<type>: <what> above <limit> are not supported (<value>
 * given)" when `value` exceeds `limit`; load callbacks check per-frame counts. */
void kit_requireAtMost(const char *type, const char *what, double value, double limit);

/* `value` cut to `limit`; the first cut of a section type prints one warning
 * on standard error (`warned` is that type's flag). For counts that splines
 * give every frame. */
float kit_clampCount(float value, float limit, bool *warned, const char *type, const char *what);

/* The low 8 bits of `value` truncated toward zero, as a byte field keeps a
 * param (1.2 x 255 = 306 keeps 50, -1 keeps 255); 0 for values that are not
 * finite. */
unsigned char kit_lowByte(float value);

#endif
