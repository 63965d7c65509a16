/*
 * fuzz_image.cpp - libFuzzer target for the image size and completeness
 * checks that run before and after the image library decodes a texture.
 *
 * Each input is checked as a TGA (by its name) and as whatever its first
 * bytes make it. The checks must read within the input, and agree with each
 * other: a file accepted before decoding never declares a side beyond the
 * largest texture, and for uncompressed TGA and BMP "its bytes hold the
 * declared pixels" is the same answer before and after decoding.
 */
#include "resources/imagecheck.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void fuzz_check(const char *path, const uint8_t *data, size_t size) {
    const char *refusal = image_refusal(path, data, size);
    bool complete = image_complete(path, data, size);
    ImageKind kind = image_kind(path, data, size);
    long width, height;
    bool known = image_declaredSize(kind, data, size, &width, &height);
    if (!refusal && known && (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE)) {
        fprintf(stderr, "fuzz_image: %s accepted at %ld x %ld\n", path, width, height);
        abort();
    }
    bool raw = (kind == IMAGE_TGA && size >= 18 && data[2] >= 1 && data[2] <= 3) ||
               (kind == IMAGE_BMP && size >= 34 && data[14] != 12 && data[30] == 0 &&
                data[31] == 0 && data[32] == 0 && data[33] == 0);
    if (raw && known && width <= PICTURE_MAX_SIDE && height <= PICTURE_MAX_SIDE &&
        (refusal == NULL) != complete) {
        fprintf(stderr, "fuzz_image: %s: before decoding %s, after %s\n", path,
                refusal ? refusal : "accepted", complete ? "complete" : "incomplete");
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    /* A copy of exactly `size` bytes, so that any read past it is caught. */
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    if (!copy)
        return 0;
    memcpy(copy, data, size);
    fuzz_check("fuzz.tga", copy, size);
    fuzz_check("fuzz.img", copy, size);
    free(copy);
    return 0;
}
