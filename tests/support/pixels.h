/*
 * pixels.h - colours read back from OpenGL or decoded from image files, and
 * their comparison with a tolerance of a few levels.
 */
#ifndef DEMO_TESTS_PIXELS_H
#define DEMO_TESTS_PIXELS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const {
        return r == o.r && g == o.g && b == o.b;
    }
    bool dark() const {
        return r < 8 && g < 8 && b < 8;
    }
};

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
    bool empty() const {
        return pixels.empty();
    }
};

Image image_load(const std::string &path);

/* The image as packed RGB bytes, bottom row first: the order OpenGL reads
 * pixels in and TGA files store them. */
std::vector<unsigned char> image_rowsFromBottom(const Image &image);

/* Writes an uncompressed TGA of `pixels` given row by row from the top; with
 * `alpha` (one value per pixel, 0 to 255) a 32-bit file, else a 24-bit one. */
void tga_write(const std::string &path, int width, int height, const std::vector<Rgb> &pixels,
               const std::vector<int> &alpha = {});

#endif
