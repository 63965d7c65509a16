/*
 * texture.cpp - the texture table (see texture.h).
 *
 * Slots are handed out from 0 upward and never reused. A file texture keeps
 * the decoded SDL surface until it is uploaded; a tex_new texture owns a
 * buffer of its own until tex_free.
 */
#include "resources/texture.h"

#include "kernel/demo.h"

#include <SDL.h>
#include <SDL_image.h>
#include <GL/glu.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

Texture *tex_array[TEX_MAX];
int tex_number;
GLuint tex_current = TEX_NOT_UPLOADED;
GLint env_mode = -1;

/* ---------------------------------------------------------------------------
 * Slots
 * ------------------------------------------------------------------------- */

static int take_slot(void) {
    if (tex_number > TEX_MAX - 1)
        dkernel_error("Too many textures (limited to %d)", TEX_MAX);
    Texture *texture = (Texture *)calloc(1, sizeof(Texture));
    if (!texture)
        dkernel_error("Too many textures (limited to %d)", TEX_MAX);
    texture->id = TEX_NOT_UPLOADED;
    texture->envMode = GL_REPLACE;
    texture->properties = 0;
    texture->target = GL_TEXTURE_2D;
    texture->filter = GL_LINEAR_MIPMAP_NEAREST;
    texture->wrap = GL_REPEAT;
    tex_array[tex_number] = texture;
    return tex_number++;
}

int tex_init(void) {
    return take_slot();
}

int tex_new(int width, int height, GLenum format, int components) {
    int index = take_slot();
    Texture *texture = tex_array[index];
    size_t size = (size_t)(width > 0 ? width : 0) * (size_t)(height > 0 ? height : 0) *
                  (size_t)(components > 0 ? components : 0);
    texture->data = (unsigned char *)malloc(size ? size : 1);
    if (!texture->data)
        dkernel_error("Not enough memory for a %dx%d texture", width, height);
    texture->width = width;
    texture->height = height;
    texture->format = format;
    texture->components = components;
    return index;
}

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

int tex_load(const char *path) {
    if (strstr(path, ".bmp") || strstr(path, ".BMP"))
        return tex_load_from_file(path, 1);
    if (strstr(path, ".jpg") || strstr(path, ".JPG"))
        return tex_load_from_file(path, 2);
    if (strstr(path, ".tga") || strstr(path, ".TGA"))
        return tex_load_from_file(path, 3);
    dkernel_error("Texture: error loading '%s'\n", path);
}

/* Paletted and grey images have no GL layout in the table; they become plain
 * 24-bit RGB so that every image a user can open loads. */
static SDL_Surface *to_rgb24(SDL_Surface *image) {
    SDL_PixelFormat rgb;
    memset(&rgb, 0, sizeof rgb);
    rgb.BitsPerPixel = 24;
    rgb.BytesPerPixel = 3;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    rgb.Rmask = 0x0000FF;
    rgb.Gmask = 0x00FF00;
    rgb.Bmask = 0xFF0000;
    rgb.Rshift = 0;
    rgb.Gshift = 8;
    rgb.Bshift = 16;
#else
    rgb.Rmask = 0xFF0000;
    rgb.Gmask = 0x00FF00;
    rgb.Bmask = 0x0000FF;
    rgb.Rshift = 16;
    rgb.Gshift = 8;
    rgb.Bshift = 0;
#endif
    return SDL_ConvertSurface(image, &rgb, SDL_SWSURFACE);
}

int tex_load_from_file(const char *path, int rule) {
    int index = take_slot();
    Texture *texture = tex_array[index];

    SDL_Surface *image = IMG_Load(path);
    if (!image)
        dkernel_error("Error loading texture %s: %s\n", path, SDL_GetError());

    bool converted = false;
    if (image->format->BytesPerPixel != 3 && image->format->BytesPerPixel != 4) {
        SDL_Surface *rgb = to_rgb24(image);
        SDL_FreeSurface(image);
        if (!rgb)
            dkernel_error("Error loading texture %s: %s\n", path, SDL_GetError());
        image = rgb;
        converted = true;
    }

    texture->width = image->w;
    texture->height = image->h;
    texture->data = (unsigned char *)image->pixels;
    texture->surface = image;
    texture->components = image->format->BytesPerPixel;

    bool alpha = texture->components == 4;
    switch (rule) {
    case 1:
        texture->format = alpha ? GL_BGRA : GL_BGR;
        break;
    case 2:
        texture->format = GL_RGB;
        break;
    case 3:
        texture->format = alpha ? GL_RGBA : GL_BGR;
        break;
    default:
        dkernel_error("Error loading texture %s: %s\n", path, "No format specified in code");
    }
    if (converted)
        texture->format = GL_RGB;
    return index;
}

/* ---------------------------------------------------------------------------
 * Properties, upload and binding
 * ------------------------------------------------------------------------- */

void tex_properties(int index, int bits) {
    Texture *texture = tex_array[index];
    texture->properties = bits;
    texture->target = (bits & TEX_1D) ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    texture->filter = (bits & TEX_LINEAR) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    texture->wrap = (bits & TEX_CLAMP) ? GL_CLAMP : GL_REPEAT;
    texture->envMode = (bits & TEX_MODULATE) ? GL_MODULATE : GL_REPLACE;
}

void tex_upload(int index) {
    Texture *texture = tex_array[index];
    if (texture->id != TEX_NOT_UPLOADED)
        return;

    glGenTextures(1, &texture->id);
    glBindTexture(texture->target, texture->id);
    tex_current = texture->id;

    bool oneD = (texture->properties & TEX_1D) != 0;
    /* A 1D texture gets a single level, so a mipmapped filter would leave it
     * incomplete and unsampled. */
    GLenum minFilter = oneD ? GL_LINEAR : texture->filter;
    glTexParameteri(texture->target, GL_TEXTURE_WRAP_S, (GLint)texture->wrap);
    glTexParameteri(texture->target, GL_TEXTURE_WRAP_T, (GLint)texture->wrap);
    glTexParameteri(texture->target, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
    glTexParameteri(texture->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    /* SDL pads surface rows to 4 bytes, as GL expects by default; our own
     * buffers are packed. */
    glPixelStorei(GL_UNPACK_ALIGNMENT, texture->surface ? 4 : 1);
    if (oneD) {
        glTexImage1D(GL_TEXTURE_1D, 0, texture->components, texture->width, 0, texture->format,
                     GL_UNSIGNED_BYTE, texture->data);
    } else if (texture->filter == GL_LINEAR_MIPMAP_NEAREST) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, texture->components, texture->width, texture->height,
                          texture->format, GL_UNSIGNED_BYTE, texture->data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, texture->components, texture->width, texture->height, 0,
                     texture->format, GL_UNSIGNED_BYTE, texture->data);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    if (texture->surface) {
        SDL_FreeSurface((SDL_Surface *)texture->surface);
        texture->surface = NULL;
        texture->data = NULL;
    }
}

void tex_bind(int index) {
    Texture *texture = tex_array[index];
    if (texture->id != tex_current) {
        glBindTexture(texture->target, texture->id);
        tex_current = texture->id;
    }
    if ((GLint)texture->envMode != env_mode) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)texture->envMode);
        env_mode = (GLint)texture->envMode;
    }
}

void tex_reset_bind(void) {
    tex_current = TEX_NOT_UPLOADED;
    env_mode = -1;
}

void tex_clean(int index) {
    Texture *texture = tex_array[index];
    if (texture->data)
        memset(texture->data, 0,
               (size_t)texture->width * (size_t)texture->height * (size_t)texture->components);
}

void tex_free(int index) {
    Texture *texture = tex_array[index];
    if (!texture)
        return;
    if (texture->surface)
        SDL_FreeSurface((SDL_Surface *)texture->surface);
    else
        free(texture->data);
    free(texture);
}

/* ---------------------------------------------------------------------------
 * Palettes
 * ------------------------------------------------------------------------- */

void load_palette(const char *path, unsigned char *destination) {
    FILE *file = fopen(path, "rb");
    if (!file)
        dkernel_error("Error opening %s", path);
    size_t read = fread(destination, 1, 768, file);
    (void)read; /* a short palette keeps the bytes it did not get */
    fclose(file);
}

void scale_texture8_to_24(const unsigned char *source, int sourceWidth, int sourceHeight,
                          int destWidth, int destHeight, unsigned char *destination,
                          const unsigned char *palette) {
    if (destHeight <= 0 || destWidth <= 0)
        return;
    unsigned int step = ((unsigned int)sourceWidth << 16) / (unsigned int)destWidth;
    for (int y = 0; y < destHeight; y++) {
        const unsigned char *row = source + (size_t)(y * sourceHeight / destHeight) * sourceWidth;
        unsigned int column = step / 2;
        for (int x = 0; x < destWidth; x++) {
            const unsigned char *rgb = palette + 3 * row[column >> 16];
            column += step;
            *destination++ = rgb[0];
            *destination++ = rgb[1];
            *destination++ = rgb[2];
        }
    }
}
