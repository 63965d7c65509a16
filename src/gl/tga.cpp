/*
 * tga.cpp - the TGA writer behind screenshots and frame recording.
 *
 * One pass over the pixels into a fixed output buffer that is written out
 * before a packet could overflow it, so any width fits and nothing is
 * allocated. Plain descriptors instead of stdio: fopen allocates its record,
 * and recording opens a file every frame.
 */
#include "gl/tga.h"

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#define TGA_TYPE_RAW 2
#define TGA_TYPE_RLE 10
#define TGA_PACKET_MAX 127 /* pixels; the format would take 128 */
#define TGA_PACKET_BYTES (1 + 3 * TGA_PACKET_MAX)
#define TGA_OUT_SIZE 65536

static unsigned char tgaOut[TGA_OUT_SIZE];
static size_t tgaFill;
static int tgaFailed; /* a write of the current file failed: stop writing it */

/* ---------------------------------------------------------------------------
 * Output
 * ------------------------------------------------------------------------- */

static int write_all(int file, const unsigned char *bytes, size_t count) {
    while (count > 0) {
        ssize_t done = write(file, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return 0;
        bytes += done;
        count -= (size_t)done;
    }
    return 1;
}

static void out_flush(int file) {
    if (tgaFill > 0 && !tgaFailed && !write_all(file, tgaOut, tgaFill))
        tgaFailed = 1;
    tgaFill = 0;
}

static size_t pixel_count(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    return (size_t)width * (size_t)height;
}

static inline uint32_t load32(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline uint64_t load64(const unsigned char *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* Whether the pixel at p equals the next one. Reads one byte past the next
 * pixel: the caller makes sure there is one. */
static inline int same_as_next(const unsigned char *p) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return ((load32(p) ^ load32(p + 3)) & 0x00FFFFFFu) == 0;
#else
    return p[0] == p[3] && p[1] == p[4] && p[2] == p[5];
#endif
}

/* Pixels in, file order out: RGB is swapped to BGR, BGR copied. */
static inline void put_pixels(unsigned char *out, const unsigned char *in, size_t count, int swap) {
    if (!swap) {
        memcpy(out, in, 3 * count);
        return;
    }
    for (size_t k = 0; k < count; k++, out += 3, in += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

/* How many pixels from p on equal p, at most `limit`: the bytes of a run
 * repeat with a period of 3, so the run ends at the first byte that differs
 * from the one 3 before it, found 8 bytes at a time. */
static inline size_t run_length(const unsigned char *p, size_t limit) {
    size_t bytes = 3 * (limit - 1); /* compared pairs: p[k] against p[k + 3] */
    size_t k = 0;
    while (k + 8 <= bytes) {
        uint64_t diff = load64(p + k) ^ load64(p + k + 3);
        if (diff) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            k += (size_t)__builtin_ctzll(diff) / 8;
#else
            k += (size_t)__builtin_clzll(diff) / 8;
#endif
            return 1 + k / 3;
        }
        k += 8;
    }
    while (k < bytes && p[k] == p[k + 3])
        k++;
    return 1 + k / 3;
}

/* ---------------------------------------------------------------------------
 * File parts
 * ------------------------------------------------------------------------- */

static void make_header(unsigned char *header, int width, int height, int compress) {
    memset(header, 0, TGA_HEADER_SIZE);
    header[2] = compress ? TGA_TYPE_RLE : TGA_TYPE_RAW;
    header[12] = (unsigned char)(width & 0xFF);
    header[13] = (unsigned char)((width >> 8) & 0xFF);
    header[14] = (unsigned char)(height & 0xFF);
    header[15] = (unsigned char)((height >> 8) & 0xFF);
    header[16] = 24;
}

int write_tga_header(int file, int width, int height, int compress) {
    unsigned char header[TGA_HEADER_SIZE];
    make_header(header, width, height, compress);
    return write_all(file, header, sizeof header);
}

/* A raw file from pixels in file order: header and pixels in one system call
 * when the file takes them whole. */
static int raw_file(int file, const unsigned char *pixels, int width, int height) {
    unsigned char header[TGA_HEADER_SIZE];
    make_header(header, width, height, 0);
    size_t bytes = 3 * pixel_count(width, height);
    struct iovec parts[2] = {{header, sizeof header}, {(void *)pixels, bytes}};
    ssize_t done;
    do
        done = writev(file, parts, 2);
    while (done < 0 && errno == EINTR);
    if (done < 0)
        return 0;
    size_t written = (size_t)done;
    if (written < sizeof header)
        return write_all(file, header + written, sizeof header - written) &&
               write_all(file, pixels, bytes);
    written -= sizeof header;
    return write_all(file, pixels + written, bytes - written);
}

static int raw_data(int file, const unsigned char *pixels, int width, int height, int swap) {
    size_t n = pixel_count(width, height);
    tgaFill = 0;
    tgaFailed = 0;
    if (!swap) /* already in file order: straight from the caller's memory */
        return write_all(file, pixels, 3 * n);
    const size_t chunk = TGA_OUT_SIZE / 3;
    for (size_t i = 0; i < n && !tgaFailed; i += chunk) {
        size_t count = n - i < chunk ? n - i : chunk;
        put_pixels(tgaOut, pixels + 3 * i, count, 1);
        tgaFill = 3 * count;
        out_flush(file);
    }
    return !tgaFailed;
}

/* Packets run on across row ends: the pixels are one stream. A run takes 2 to
 * 127 equal pixels; a raw packet gathers pixels up to the first one that
 * equals its successor, which starts the next run. */
static int rle_data(int file, const unsigned char *pixels, int width, int height, int swap) {
    size_t n = pixel_count(width, height);
    tgaFill = 0;
    tgaFailed = 0;
    size_t i = 0;
    while (i < n && !tgaFailed) {
        if (tgaFill > TGA_OUT_SIZE - TGA_PACKET_BYTES)
            out_flush(file);
        const unsigned char *p = pixels + 3 * i;
        size_t left = n - i;
        size_t limit = left < TGA_PACKET_MAX ? left : TGA_PACKET_MAX;
        unsigned char *out = tgaOut + tgaFill;

        /* most packets in a detailed picture are raw: one compare decides */
        int pair = left >= 3 ? same_as_next(p)
                             : limit >= 2 && p[0] == p[3] && p[1] == p[4] && p[2] == p[5];
        size_t run = pair ? run_length(p, limit) : 1;
        if (run >= 2) {
            out[0] = (unsigned char)(0x80 | (run - 1));
            put_pixels(out + 1, p, 1, swap);
            tgaFill += 4;
            i += run;
            continue;
        }

        /* Pixel `taken` joins while it differs from its successor; the last
         * pixel of the picture has none and always joins. The word compare
         * reads a byte past the successor, so the last pair goes by bytes. */
        size_t taken = 1;
        size_t wordLimit = left >= 3 ? (limit < left - 2 ? limit : left - 2) : 1;
        const unsigned char *at = p + 3;
        while (taken < wordLimit && !same_as_next(at)) {
            taken++;
            at += 3;
        }
        if (taken == wordLimit && taken < limit) {
            while (taken < limit &&
                   !(taken + 1 < left && at[0] == at[3] && at[1] == at[4] && at[2] == at[5])) {
                taken++;
                at += 3;
            }
        }
        out[0] = (unsigned char)(taken - 1);
        put_pixels(out + 1, p, taken, swap);
        tgaFill += 1 + 3 * taken;
        i += taken;
    }
    out_flush(file);
    return !tgaFailed;
}

int write_tga_raw_data(int file, const unsigned char *pixels, int width, int height) {
    return raw_data(file, pixels, width, height, 1);
}

int write_tga_rle_data(int file, const unsigned char *pixels, int width, int height) {
    return rle_data(file, pixels, width, height, 1);
}

/* ---------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------- */

int tga_create(const char *path, int exclusive) {
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    int file;
    do
        file = open(path, flags, 0666);
    while (file < 0 && errno == EINTR);
    return file;
}

/* Header and data, then the close; `swap` for RGB pixels. */
static int write_file(int file, const unsigned char *pixels, int width, int height, int compress,
                      int swap) {
    int ok = width >= 1 && width <= TGA_MAX_SIDE && height >= 1 && height <= TGA_MAX_SIDE;
    if (ok && !compress && !swap)
        ok = raw_file(file, pixels, width, height);
    else if (ok)
        ok = write_tga_header(file, width, height, compress) &&
             (compress ? rle_data(file, pixels, width, height, swap)
                       : raw_data(file, pixels, width, height, swap));
    if (close(file) != 0)
        ok = 0;
    return ok;
}

int tga_write(int file, const unsigned char *pixels, int width, int height, int compress) {
    return write_file(file, pixels, width, height, compress, 1);
}

int tga_write_bgr(int file, const unsigned char *pixels, int width, int height, int compress) {
    return write_file(file, pixels, width, height, compress, 0);
}

int tga_save(const char *path, const unsigned char *pixels, int width, int height, int compress) {
    if (width < 1 || width > TGA_MAX_SIDE || height < 1 || height > TGA_MAX_SIDE)
        return 0;
    int file = tga_create(path, 0);
    if (file < 0)
        return 0;
    return tga_write(file, pixels, width, height, compress);
}
