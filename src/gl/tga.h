/*
 * tga.h - the TGA writer behind screenshots and frame recording.
 *
 * Writes 24-bit Truevision TGA files, uncompressed (type 2) or run-length
 * encoded (type 10), from OpenGL's pixel order: RGB rows, bottom row first.
 * Files are plain descriptors and the encoder's output buffer is fixed module
 * state, so writing a frame allocates nothing. Any failure only loses the file
 * being written; the results are there for tests, the demo ignores them.
 */
#ifndef DEMO_GL_TGA_H
#define DEMO_GL_TGA_H

#define TGA_HEADER_SIZE 18
#define TGA_MAX_SIDE 65535 /* the header holds each side in 16 bits */

/* Writes the whole file. Returns 1 when every byte reached the file, 0 when
 * the file could not be created or a write or the close failed, or when a
 * side lies outside 1 to TGA_MAX_SIDE (then nothing is created). */
int tga_save(const char *path, const unsigned char *pixels, int width, int height, int compress);

/* Creates `path` for writing (truncating it), or with `exclusive` only when
 * nothing exists under that name. Returns the descriptor or -1. */
int tga_create(const char *path, int exclusive);

/* Writes header and data to a descriptor from tga_create and closes it. */
int tga_write(int file, const unsigned char *pixels, int width, int height, int compress);
/* The same from pixels already in the file's byte order (BGR rows, as
 * glReadPixels gives them with GL_BGR): nothing is swapped, and a raw file
 * is written straight from `pixels`. */
int tga_write_bgr(int file, const unsigned char *pixels, int width, int height, int compress);

/* The parts of a file, each written completely before it returns; 1 when
 * every byte was written. The caller's pixels are never changed. */
int write_tga_header(int file, int width, int height, int compress);
int write_tga_rle_data(int file, const unsigned char *pixels, int width, int height);
int write_tga_raw_data(int file, const unsigned char *pixels, int width, int height);

#endif
