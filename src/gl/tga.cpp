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

static inline int same_pixel(const unsigned char *a, const unsigned char *b) {
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0; /* one branch, not three */
}

/* RGB in, BGR out. */
static inline void put_pixels(unsigned char *out, const unsigned char *in, size_t count) {
    for (size_t k = 0; k < count; k++, out += 3, in += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

/* ---------------------------------------------------------------------------
 * File parts
 * ------------------------------------------------------------------------- */

int write_tga_header(int file, int width, int height, int compress) {
    unsigned char header[TGA_HEADER_SIZE] = {0};
    header[2] = compress ? TGA_TYPE_RLE : TGA_TYPE_RAW;
    header[12] = (unsigned char)(width & 0xFF);
    header[13] = (unsigned char)((width >> 8) & 0xFF);
    header[14] = (unsigned char)(height & 0xFF);
    header[15] = (unsigned char)((height >> 8) & 0xFF);
    header[16] = 24;
    return write_all(file, header, sizeof header);
}

int write_tga_raw_data(int file, const unsigned char *pixels, int width, int height) {
    size_t n = pixel_count(width, height);
    const size_t chunk = TGA_OUT_SIZE / 3;
    tgaFill = 0;
    tgaFailed = 0;
    for (size_t i = 0; i < n && !tgaFailed; i += chunk) {
        size_t count = n - i < chunk ? n - i : chunk;
        put_pixels(tgaOut, pixels + 3 * i, count);
        tgaFill = 3 * count;
        out_flush(file);
    }
    return !tgaFailed;
}

/* Packets run on across row ends: the pixels are one stream. A run takes 2 to
 * 127 equal pixels; a raw packet gathers pixels up to the first one that
 * equals its successor, which starts the next run. */
int write_tga_rle_data(int file, const unsigned char *pixels, int width, int height) {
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

        size_t run = 1;
        while (run < limit && same_pixel(p + 3 * run, p))
            run++;
        if (run >= 2) {
            out[0] = (unsigned char)(0x80 | (run - 1));
            put_pixels(out + 1, p, 1);
            tgaFill += 4;
            i += run;
            continue;
        }

        /* copied while scanning: one pass over the pixels */
        size_t taken = 1;
        put_pixels(out + 1, p, 1);
        for (const unsigned char *at = p + 3; taken < limit; at += 3, taken++) {
            if (taken + 1 < left && same_pixel(at, at + 3))
                break;
            put_pixels(out + 1 + 3 * taken, at, 1);
        }
        out[0] = (unsigned char)(taken - 1);
        tgaFill += 1 + 3 * taken;
        i += taken;
    }
    out_flush(file);
    return !tgaFailed;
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

int tga_write(int file, const unsigned char *pixels, int width, int height, int compress) {
    int ok = width >= 1 && width <= TGA_MAX_SIDE && height >= 1 && height <= TGA_MAX_SIDE &&
             write_tga_header(file, width, height, compress);
    if (ok)
        ok = compress ? write_tga_rle_data(file, pixels, width, height)
                      : write_tga_raw_data(file, pixels, width, height);
    if (close(file) != 0)
        ok = 0;
    return ok;
}

int tga_save(const char *path, const unsigned char *pixels, int width, int height, int compress) {
    if (width < 1 || width > TGA_MAX_SIDE || height < 1 || height > TGA_MAX_SIDE)
        return 0;
    int file = tga_create(path, 0);
    if (file < 0)
        return 0;
    return tga_write(file, pixels, width, height, compress);
}
