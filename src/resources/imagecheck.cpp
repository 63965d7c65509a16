/*
 * imagecheck.cpp - size and completeness checks of image files (see
 * imagecheck.h).
 *
 * Every read is bounded by the file's size; sizes are computed in 64 bits so
 * that no declared value can wrap them. A JPEG's scans are checked by libjpeg
 * itself (the library the image library decodes with), at an eighth of the
 * size, since only its entropy decoder knows where a scan's data ends.
 */
#include "resources/imagecheck.h"

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>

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

ImageKind image_nameKind(const char *path) {
    if (strstr(path, ".bmp") || strstr(path, ".BMP"))
        return IMAGE_BMP;
    if (strstr(path, ".jpg") || strstr(path, ".JPG"))
        return IMAGE_JPEG;
    if (strstr(path, ".tga") || strstr(path, ".TGA"))
        return IMAGE_TGA;
    return IMAGE_OTHER;
}

/* TGA has no signature: a header of a type, colour map kind and depth that
 * the format has. */
static bool tga_header(const unsigned char *b, size_t size) {
    if (size < 18 || b[1] > 1)
        return false;
    unsigned type = b[2], depth = b[16];
    bool typeKnown = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
    bool depthKnown = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return typeKnown && depthKnown;
}

ImageKind image_kind(const char *path, const unsigned char *bytes, size_t size) {
    switch (image_nameKind(path)) {
    case IMAGE_BMP:
        return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? IMAGE_BMP : IMAGE_OTHER;
    case IMAGE_JPEG:
        return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 ? IMAGE_JPEG : IMAGE_OTHER;
    case IMAGE_TGA:
        return tga_header(bytes, size) ? IMAGE_TGA : IMAGE_OTHER;
    default:
        return IMAGE_OTHER;
    }
}

/* ---------------------------------------------------------------------------
 * BMP
 * ------------------------------------------------------------------------- */

struct BmpHeader {
    uint64_t offset;
    int64_t width, height;
    uint32_t bits, compression;
};

/* False when the headers run past the file: the decoder reads the info
 * header's 40 bytes whatever size it gives (but the 12 of the oldest kind). */
static bool bmp_header(const FileView &f, BmpHeader *h) {
    if (f.size() < 26)
        return false;
    uint64_t infoSize = le32(f, 14);
    if ((infoSize != 12 && infoSize < 40) || 14 + infoSize > f.size())
        return false;
    h->offset = le32(f, 10);
    h->compression = 0;
    if (infoSize == 12) {
        h->width = le16(f, 18);
        h->height = le16(f, 20);
        h->bits = le16(f, 24);
    } else {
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
    if (!bmp_header(f, &h) || h.offset > f.size())
        return false;
    if (h.compression != 0 && h.compression != 3)
        return true;
    if (h.width < 0)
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

/* Whether an end-of-image marker follows the first scan (coded data never
 * holds one). */
static bool jpeg_hasEnd(const FileView &f) {
    size_t at = jpeg_find(f, is_scan);
    if (at == 0)
        return false;
    for (size_t i = at + 2; i + 1 < f.size(); i++)
        if (f[i] == 0xFF && f[i + 1] == 0xD9)
            return true;
    return false;
}

namespace {

struct JpegCheck {
    jpeg_error_mgr base;
    jmp_buf failed;
    bool cut; /* a scan ran out of data */
};

} // namespace

static void jpeg_fail(j_common_ptr info) {
    longjmp(((JpegCheck *)info->err)->failed, 1);
}

/* Warnings are the library's news of damage: a scan whose data stops early
 * says so; the file's end where the end marker should be does not count. */
static void jpeg_note(j_common_ptr info, int level) {
    JpegCheck *check = (JpegCheck *)info->err;
    if (level < 0 && check->base.msg_code == JWRN_HIT_MARKER)
        check->cut = true;
}

static void jpeg_quiet(j_common_ptr) {}

/* Decodes every scan (at an eighth of the size: the entropy data is read
 * all the same) and tells whether all of them held their data. Arithmetic
 * coding reports no cut, so those files need their end marker. */
static bool jpeg_complete(const FileView &f) {
    jpeg_decompress_struct info;
    JpegCheck check;
    memset(&check, 0, sizeof check);
    info.err = jpeg_std_error(&check.base);
    check.base.error_exit = jpeg_fail;
    check.base.emit_message = jpeg_note;
    check.base.output_message = jpeg_quiet;
    static JSAMPLE row[PICTURE_MAX_SIDE / 8 * 4 + 64];
    /* volatile: read after a longjmp */
    volatile bool whole = false;
    jpeg_create_decompress(&info);
    if (setjmp(check.failed) == 0) {
        jpeg_mem_src(&info, f.bytes, (unsigned long)f.size());
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        if (info.output_width * (JDIMENSION)info.output_components <= sizeof row) {
            JSAMPROW rows[1] = {row};
            while (info.output_scanline < info.output_height && !check.cut)
                jpeg_read_scanlines(&info, rows, 1);
            whole = !check.cut && (!info.arith_code || jpeg_hasEnd(f));
        }
    }
    jpeg_destroy_decompress(&info);
    return whole;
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

/* Whether the declared pixels can come from the file's bytes. */
static bool image_fits(ImageKind kind, const FileView &f, long width, long height) {
    switch (kind) {
    case IMAGE_BMP: {
        BmpHeader h;
        bmp_header(f, &h);
        return h.offset <= f.size() &&
               ((h.compression != 0 && h.compression != 3) || bmp_complete(f));
    }
    case IMAGE_TGA:
        return tga_fits(f);
    case IMAGE_JPEG:
        return (uint64_t)width * (uint64_t)height <= (uint64_t)f.size() * 4096;
    default:
        return false;
    }
}

const char *image_refusal(const char *path, const unsigned char *bytes, size_t size) {
    ImageKind kind = image_kind(path, bytes, size);
    if (kind == IMAGE_OTHER)
        return IMAGE_NOT_OURS;
    long width, height;
    if (!image_declaredSize(kind, bytes, size, &width, &height))
        return TRUNCATED;
    if (width < 0 || height < 0)
        return TRUNCATED;
    if (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE)
        return PICTURE_TOO_LARGE;
    FileView f = {bytes, size};
    if (!image_fits(kind, f, width, height))
        return TRUNCATED;
    if ((uint64_t)width * (uint64_t)height * 4 > PICTURE_MAX_BYTES)
        return PICTURE_TOO_MUCH;
    return NULL;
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
