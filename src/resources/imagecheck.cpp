/*
 * imagecheck.cpp - size and completeness checks of image files (see
 * imagecheck.h).
 *
 * Every read is bounded by the file's size; sizes are computed in 64 bits so
 * that no declared value can wrap them.
 */
#include "resources/imagecheck.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#define TRUNCATED "truncated or corrupt file"

namespace {

/* The file's bytes with the indexing the checks read them by. */
struct FileView {
    const unsigned char *bytes;
    size_t count;
    size_t size() const {
        return count;
    }
    unsigned char operator[](size_t at) const {
        return bytes[at];
    }
};

} // namespace

static uint32_t le16(const FileView &f, size_t at) {
    return (uint32_t)f[at] | (uint32_t)f[at + 1] << 8;
}

static uint32_t le32(const FileView &f, size_t at) {
    return le16(f, at) | le16(f, at + 2) << 16;
}

static uint32_t be16(const FileView &f, size_t at) {
    return (uint32_t)f[at] << 8 | f[at + 1];
}

ImageKind image_kind(const char *path, const unsigned char *bytes, size_t size) {
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return IMAGE_BMP;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return IMAGE_JPEG;
    const char *extension = strrchr(path, '.');
    if (extension && strcasecmp(extension, ".tga") == 0)
        return IMAGE_TGA;
    return IMAGE_OTHER;
}

/* ---------------------------------------------------------------------------
 * BMP
 * ------------------------------------------------------------------------- */

struct BmpHeader {
    uint64_t offset;
    int64_t width, height;
    uint32_t bits, compression;
};

static bool bmp_header(const FileView &f, BmpHeader *h) {
    if (f.size() < 26)
        return false;
    uint64_t infoSize = le32(f, 14);
    if (14 + infoSize > f.size())
        return false;
    h->offset = le32(f, 10);
    h->compression = 0;
    if (infoSize == 12) {
        h->width = le16(f, 18);
        h->height = le16(f, 20);
        h->bits = le16(f, 24);
    } else {
        if (f.size() < 34)
            return false;
        h->width = (int32_t)le32(f, 18);
        h->height = (int32_t)le32(f, 22);
        h->bits = le16(f, 28);
        h->compression = le32(f, 30);
    }
    return true;
}

/* Uncompressed or bit-field pixels: the rows must all be there. Run-length
 * data has no size known from the header. */
static bool bmp_complete(const FileView &f) {
    BmpHeader h;
    if (!bmp_header(f, &h))
        return false;
    if (h.compression != 0 && h.compression != 3)
        return true;
    if (h.width < 0 || h.offset > f.size())
        return false;
    uint64_t rows = (uint64_t)(h.height < 0 ? -h.height : h.height);
    uint64_t rowBytes = ((uint64_t)h.width * h.bits + 31) / 32 * 4;
    return rows == 0 || rowBytes <= (f.size() - h.offset) / rows;
}

/* ---------------------------------------------------------------------------
 * TGA
 * ------------------------------------------------------------------------- */

/* Where the pixel data begins: after the header, the image id and the
 * colour map. */
static uint64_t tga_dataStart(const FileView &f) {
    uint64_t at = 18 + f[0];
    if (f[1])
        at += (uint64_t)le16(f, 5) * ((f[7] + 7u) / 8);
    return at;
}

static bool tga_complete(const FileView &f) {
    if (f.size() < 18)
        return false;
    unsigned type = f[2];
    uint64_t pixelBytes = (f[16] + 7u) / 8;
    uint64_t pixels = (uint64_t)le16(f, 12) * le16(f, 14);
    uint64_t at = tga_dataStart(f);
    if (type >= 1 && type <= 3)
        return at + pixels * pixelBytes <= f.size();
    if (type < 9 || type > 11)
        return true; /* not ours to judge; the decoder refuses it */
    while (pixels > 0) {
        if (at >= f.size())
            return false;
        unsigned char packet = f[(size_t)at++];
        uint64_t count = (packet & 0x7F) + 1u;
        uint64_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes > f.size() - at)
            return false;
        at += bytes;
        pixels -= count < pixels ? count : pixels;
    }
    return true;
}

/* The most pixels the data can give: all bytes for raw pixels, and for
 * run-length data a 128-pixel repeat packet per (1 + pixel bytes). */
static bool tga_fits(const FileView &f) {
    if (f.size() < 18)
        return true; /* the decoder's to refuse */
    unsigned type = f[2];
    uint64_t pixelBytes = (f[16] + 7u) / 8;
    uint64_t pixels = (uint64_t)le16(f, 12) * le16(f, 14);
    uint64_t at = tga_dataStart(f);
    if (at > f.size())
        return false; /* the image id or colour map runs past the end */
    uint64_t data = f.size() - at;
    if (type >= 1 && type <= 3)
        return pixels * pixelBytes <= data;
    if (type >= 9 && type <= 11)
        return pixels * (1 + pixelBytes) <= data * 128;
    return true;
}

/* ---------------------------------------------------------------------------
 * JPEG
 * ------------------------------------------------------------------------- */

/* Index of the first marker of the given kind among the header segments,
 * or 0: stops at the first scan, skipping any thumbnail in the headers. */
typedef bool (*MarkerTest)(unsigned char marker);

static size_t jpeg_find(const FileView &f, MarkerTest wanted) {
    size_t at = 2;
    while (at + 1 < f.size()) {
        if (f[at] != 0xFF) { /* stray bytes, which the decoder skips too */
            at++;
            continue;
        }
        unsigned char marker = f[at + 1];
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (wanted(marker))
            return at;
        if (marker == 0xDA || at + 3 >= f.size())
            return 0;
        at += 2 + be16(f, at + 2);
    }
    return 0;
}

static bool is_scan(unsigned char marker) {
    return marker == 0xDA;
}

/* Start of frame: C0 to CF but for C4 (Huffman tables), C8 and CC. */
static bool is_frame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/* A whole file has an end-of-image marker after the first scan, and coded
 * data never holds one. */
static bool jpeg_complete(const FileView &f) {
    size_t at = jpeg_find(f, is_scan);
    if (at == 0)
        return false;
    for (size_t i = at + 2; i + 1 < f.size(); i++)
        if (f[i] == 0xFF && f[i + 1] == 0xD9)
            return true;
    return false;
}

/* ---------------------------------------------------------------------------
 * Checks
 * ------------------------------------------------------------------------- */

bool image_declaredSize(ImageKind kind, const unsigned char *bytes, size_t size, long *width,
                        long *height) {
    FileView f = {bytes, size};
    switch (kind) {
    case IMAGE_BMP: {
        BmpHeader h;
        if (!bmp_header(f, &h))
            return false;
        *width = (long)h.width;
        *height = (long)(h.height < 0 ? -h.height : h.height);
        return true;
    }
    case IMAGE_TGA:
        if (size < 16)
            return false;
        *width = (long)le16(f, 12);
        *height = (long)le16(f, 14);
        return true;
    case IMAGE_JPEG: {
        size_t at = jpeg_find(f, is_frame);
        if (at == 0 || at + 8 >= size)
            return false;
        *height = (long)be16(f, at + 5);
        *width = (long)be16(f, at + 7);
        return true;
    }
    default:
        return false;
    }
}

const char *image_refusal(const char *path, const unsigned char *bytes, size_t size) {
    ImageKind kind = image_kind(path, bytes, size);
    long width, height;
    if (!image_declaredSize(kind, bytes, size, &width, &height))
        return NULL;
    if (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE)
        return PICTURE_TOO_LARGE;
    FileView f = {bytes, size};
    switch (kind) {
    case IMAGE_BMP: {
        BmpHeader h;
        bmp_header(f, &h);
        if ((h.compression == 0 || h.compression == 3) && !bmp_complete(f))
            return TRUNCATED;
        return NULL;
    }
    case IMAGE_TGA:
        return tga_fits(f) ? NULL : TRUNCATED;
    case IMAGE_JPEG:
        return (uint64_t)width * (uint64_t)height <= (uint64_t)size * 4096 ? NULL : TRUNCATED;
    default:
        return NULL;
    }
}

bool image_complete(const char *path, const unsigned char *bytes, size_t size) {
    FileView f = {bytes, size};
    switch (image_kind(path, bytes, size)) {
    case IMAGE_BMP:
        return bmp_complete(f);
    case IMAGE_JPEG:
        return jpeg_complete(f);
    case IMAGE_TGA:
        return tga_complete(f);
    default:
        return true;
    }
}
