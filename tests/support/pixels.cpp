/*
 * pixels.cpp - colour comparison and image decoding for the tests.
 */
#include "support/pixels.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <string.h>

::testing::AssertionResult near_colour(const Rgb &got, const Rgb &want, int tolerance) {
    if (abs(got.r - want.r) <= tolerance && abs(got.g - want.g) <= tolerance &&
        abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

Image image_load(const std::string &path) {
    Image image;
    SDL_Surface *surface = IMG_Load(path.c_str());
    if (surface == NULL)
        return image;
    image.width = surface->w;
    image.height = surface->h;
    image.pixels.reserve((size_t)surface->w * (size_t)surface->h);
    SDL_LockSurface(surface);
    int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            const Uint8 *p = (const Uint8 *)surface->pixels + y * surface->pitch + x * bytes;
            Uint32 value = 0;
            memcpy(&value, p, (size_t)bytes);
            Uint8 r, g, b;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            image.pixels.push_back({r, g, b});
        }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

std::vector<unsigned char> image_rowsFromBottom(const Image &image) {
    std::vector<unsigned char> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (int y = image.height - 1; y >= 0; y--)
        for (int x = 0; x < image.width; x++) {
            Rgb p = image.at(x, y);
            rgb.insert(rgb.end(), {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b});
        }
    return rgb;
}
