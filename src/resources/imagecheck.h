/*
 * imagecheck.h - what the texture loader checks in an image file's own bytes.
 *
 * The image library trusts a file's header: it allocates whatever size the
 * header declares and fills what a short file lacks with whatever memory
 * held. These checks read the sizes themselves, before decoding (a declared
 * size that the file's bytes cannot hold, or that OpenGL cannot take) and
 * after it (a cut-off file). They work on bytes in memory, so the fuzzer
 * calls them as the loader does.
 */
#ifndef DEMO_RESOURCES_IMAGECHECK_H
#define DEMO_RESOURCES_IMAGECHECK_H

#include <stddef.h>

#include "resources/limits.h"

enum ImageKind { IMAGE_OTHER, IMAGE_BMP, IMAGE_JPEG, IMAGE_TGA };

/* The kind the decoder will read: BMP and JPEG by their first bytes, TGA
 * (which has no signature) by the last extension of the path. */
ImageKind image_kind(const char *path, const unsigned char *bytes, size_t size);

/* Reads the declared width and height of a BMP, JPEG or TGA file; false when
 * the header is too short to hold them or the kind is unknown. */
bool image_declaredSize(ImageKind kind, const unsigned char *bytes, size_t size, long *width,
                        long *height);

/* Before decoding: the reason to refuse a file whose declared pixels cannot
 * come from its bytes or that is larger than PICTURE_MAX_SIDE a side, or NULL.
 * Uncompressed TGA and BMP need all their bytes; run-length TGA gives at
 * most 128 pixels per (1 + bytes per pixel) bytes of data; JPEG at most
 * 4096 pixels per byte of file. A header too short to read is left to the
 * decoder. */
const char *image_refusal(const char *path, const unsigned char *bytes, size_t size);

/* After decoding: false when the file is cut short of what its header says. */
bool image_complete(const char *path, const unsigned char *bytes, size_t size);

#endif
