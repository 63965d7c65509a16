/*
 * pixels.h - the tests' one pixel type: colours read back from OpenGL,
 * decoded from image files or written into test pictures, their comparison
 * with a tolerance of a few levels, and the TGA writer for test inputs.
 */
#ifndef DEMO_TESTS_PIXELS_H
#define DEMO_TESTS_PIXELS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
    int a = 255; /* read back or written only where a test asks for it */
    bool operator==(const Rgb &o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    bool dark() const {
        return r < 8 && g < 8 && b < 8;
    }
};

inline Rgb grey_level(int level) {
    return {level, level, level};
}

/* Every channel within `tolerance` levels; the message names both colours. */
::testing::AssertionResult near_colour(const Rgb &got, const Rgb &want, int tolerance = 3);

/* An image file (a recorded frame, say) decoded by SDL_image, rows from the
 * top; empty when it cannot be decoded. */
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const {
        return pixels[(size_t)y * (size_t)width + (size_t)x];
    }
    /* y counted from the bottom row, as OpenGL counts. */
    Rgb atGl(int x, int y) const {
        return at(x, height - 1 - y);
    }
    bool empty() const {
        return pixels.empty();
    }
};

Image image_load(const std::string &path);

/* An image file decoded by SDL_image as packed RGB bytes, bottom row first:
 * the order OpenGL reads pixels in and TGA files store them; false when it
 * cannot be decoded. */
bool image_decodeRows(const std::string &path, int &width, int &height,
                      std::vector<unsigned char> &rgb);

enum TgaLayout {
    TGA_RGB = 0,       /* 24 bits, rows stored from the bottom */
    TGA_ALPHA = 1,     /* 32 bits: each pixel's alpha too */
    TGA_TOP_FIRST = 2, /* rows stored from the top (descriptor bit 5) */
};

/* Writes an uncompressed TGA of `pixels`, given row by row from the top, in
 * the TgaLayout bits of `layout`. */
void tga_write(const std::string &path, int width, int height, const std::vector<Rgb> &pixels,
               unsigned layout = TGA_RGB);

/* A 24-bit TGA of one colour. */
void tga_fill(const std::string &path, int width, int height, const Rgb &colour);

#endif
