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

#define IMAGE_NOT_OURS "not a BMP, JPEG or TGA file"

enum ImageKind { IMAGE_OTHER, IMAGE_BMP, IMAGE_JPEG, IMAGE_TGA };

/* The kind a texture's name gives: the first of ".bmp" or ".BMP", ".jpg" or
 * ".JPG", ".tga" or ".TGA" found anywhere in it, in that order. */
ImageKind image_nameKind(const char *path);

/* The kind the name gives when the bytes are of that kind (a BMP or JPEG
 * signature, a TGA header of a type, colour map and depth that TGA has),
 * else IMAGE_OTHER: the decoder of that kind alone ever sees the bytes. */
ImageKind image_kind(const char *path, const unsigned char *bytes, size_t size);

/* Reads the declared width and height of a BMP, JPEG or TGA file; false when
 * the header is too short to hold them or the kind is unknown. */
bool image_declaredSize(ImageKind kind, const unsigned char *bytes, size_t size, long *width,
                        long *height);

/* Before decoding: the reason to refuse a file, or NULL. Bytes not of the
 * name's kind (IMAGE_NOT_OURS); headers that run past the file; declared
 * pixels larger than PICTURE_MAX_SIDE a side, more than the bytes can give
 * (uncompressed TGA and BMP need all their bytes; run-length TGA gives at
 * most 128 pixels per (1 + bytes per pixel) bytes of data; JPEG at most
 * 4096 pixels per byte of file), or more than PICTURE_MAX_BYTES. */
const char *image_refusal(const char *path, const unsigned char *bytes, size_t size);

/* After decoding: false when the file is cut short of what its header says.
 * A JPEG is decoded again, small, to see that its scans hold all their data;
 * one that lacks only its end marker is whole. */
bool image_complete(const char *path, const unsigned char *bytes, size_t size);

#endif
