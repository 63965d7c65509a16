/*
 * pixels.cpp - colour comparison and image decoding for the tests.
 */
#include "support/pixels.h"

#include <SDL.h>
#include <stdio.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <string.h>

::testing::AssertionResult near_colour(const Rgb &got, const Rgb &want, int tolerance) {
    // Each channel is checked on its own, so one channel off by more than tolerance fails even if
    // the others are exact.
    if (abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance &&
        abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// Gives a default Image when SDL_image cannot load the file. Otherwise it holds one Rgb per pixel,
// row by row from the top.
Image image_load(const std::string &path) {
    Image image;
    SDL_Surface *surface = IMG_Load(path.c_str());
    if (surface == NULL)
        return image;
    image.width = surface->w;
    image.height = surface->h;
    image.pixels.reserve((size_t)surface->w * (size_t)surface->h);
    // The surface is locked while its pixel memory is read, and unlocked before it is freed.
    SDL_LockSurface(surface);
    int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            // Rows are pitch bytes apart, which may exceed width times bytes per pixel.
            const Uint8 *p = (const Uint8 *)surface->pixels + y * surface->pitch + x * bytes;
            Uint32 value = 0;
            // Copies only BytesPerPixel bytes, 1 to 4, into value. SDL_GetRGB then decodes value
            // by the surface's format.
            memcpy(&value, p, (size_t)bytes);
            Uint8 r, g, b;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            image.pixels.push_back({r, g, b});
        }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

bool image_decodeRows(const std::string &path, int &width, int &height,
                      std::vector<unsigned char> &rgb) {
    Image image = image_load(path);
    if (image.empty())
        return false;
    width = image.width;
    height = image.height;
    rgb.clear();
    rgb.reserve(image.pixels.size() * 3);
    // Rows are emitted bottom row first, the order OpenGL counts rows in, as glReadPixels fills
    // Frame::rgb.
    for (int y = image.height - 1; y >= 0; y--)
        for (int x = 0; x < image.width; x++) {
            Rgb p = image.at(x, y);
            rgb.insert(rgb.end(), {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b});
        }
    return true;
}

void tga_write(const std::string &path, int width, int height, const std::vector<Rgb> &pixels,
               unsigned layout) {
    bool withAlpha = (layout & TGA_ALPHA) != 0, topFirst = (layout & TGA_TOP_FIRST) != 0;
    // An 18-byte TGA header. Bytes 12 to 15 hold width and height low byte first, and byte 16
    // holds bits per pixel.
    unsigned char header[18] = {0};
    header[2] = 2; /* uncompressed true colour */
    header[12] = (unsigned char)(width & 0xFF);
    header[13] = (unsigned char)(width >> 8);
    header[14] = (unsigned char)(height & 0xFF);
    header[15] = (unsigned char)(height >> 8);
    header[16] = withAlpha ? 32 : 24;
    // The descriptor byte: 8 alpha bits when there is alpha, and bit 0x20 for rows stored top
    // first.
    header[17] = (unsigned char)((withAlpha ? 8 : 0) | (topFirst ? 0x20 : 0));
    std::string data((const char *)header, sizeof header);
    for (int row = 0; row < height; row++) {
        // `pixels` is always top row first. Without TGA_TOP_FIRST, the file's rows are written
        // bottom first, so its first row is the image's last.
        int y = topFirst ? row : height - 1 - row;
        for (int x = 0; x < width; x++) {
            const Rgb &p = pixels[(size_t)y * (size_t)width + (size_t)x];
            // TGA stores each pixel as blue, green, red, then alpha when present.
            data.push_back((char)p.b);
            data.push_back((char)p.g);
            data.push_back((char)p.r);
            if (withAlpha)
                data.push_back((char)p.a);
        }
    }
    FILE *file = fopen(path.c_str(), "wb");
    // ASSERT_TRUE in a void function returns at once on failure, so nothing is written to a null
    // file.
    ASSERT_TRUE(file != NULL) << path;
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

void tga_fill(const std::string &path, int width, int height, const Rgb &colour) {
    // One colour for every pixel, with the layout left at its declared default.
    tga_write(path, width, height, std::vector<Rgb>((size_t)width * (size_t)height, colour));
}
