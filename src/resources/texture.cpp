/*
 * texture.cpp - the texture table (see texture.h).
 *
 * Slots are handed out from 0 upward; a freed slot is taken again, since a
 * reload frees what the old demo alone used. A file texture keeps the decoded
 * SDL surface until it is uploaded (or for good with TEX_KEEP_PIXELS); a
 * tex_new texture owns a buffer of its own until tex_free.
 */
#include "resources/texture.h"

#include "base/error.h"
#include "resources/cache.h"
#include "resources/file.h"
#include "resources/imagecheck.h"
#include "resources/limits.h"

#include <SDL.h>
#include <SDL_image.h>
#include <GL/glu.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <memory>

Texture *tex_array[TEX_MAX];
int tex_number;
GLuint tex_current = TEX_NOT_UPLOADED;
GLint env_mode = -1;

/* ---------------------------------------------------------------------------
 * Slots
 * ------------------------------------------------------------------------- */

/* The first free slot: a freed one, else the next never used. */
static int free_slot(void) {
    for (int i = 0; i < tex_number; i++)
        if (!tex_array[i])
            return i;
    if (tex_number > TEX_MAX - 1)
        dkernel_error("Too many textures (limited to %d)", TEX_MAX);
    return tex_number;
}

static int take_slot(void) {
    int index = free_slot();
    Texture *texture = (Texture *)calloc(1, sizeof(Texture));
    if (!texture)
        dkernel_error("Not enough memory for a texture");
    texture->id = TEX_NOT_UPLOADED;
    texture->envMode = GL_REPLACE;
    texture->properties = 0;
    texture->target = GL_TEXTURE_2D;
    texture->filter = GL_LINEAR_MIPMAP_NEAREST;
    texture->wrap = GL_REPEAT;
    tex_array[index] = texture;
    if (index == tex_number)
        tex_number++;
    return index;
}

int tex_init(void) {
    return take_slot();
}

/* Bytes per pixel that GL reads for a layout, whatever the internal format. */
static int layout_bytes(GLenum format) {
    switch (format) {
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

/* width x height x bytes, with negative sizes counting as empty. */
static size_t buffer_size(int width, int height, int bytes) {
    return (size_t)(width > 0 ? width : 0) * (size_t)(height > 0 ? height : 0) *
           (size_t)(bytes > 0 ? bytes : 0);
}

int tex_new(int width, int height, GLenum format, int components) {
    int index = take_slot();
    Texture *texture = tex_array[index];
    /* Upload reads as many bytes per pixel as the layout names, which may be
     * more than `components` (an RGBA layout into a 3-component texture). */
    int bytes = components > layout_bytes(format) ? components : layout_bytes(format);
    size_t size = buffer_size(width, height, bytes);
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
    switch (image_nameKind(path)) {
    case IMAGE_BMP:
        return tex_load_from_file(path, 1);
    case IMAGE_JPEG:
        return tex_load_from_file(path, 2);
    case IMAGE_TGA:
        return tex_load_from_file(path, 3);
    default:
        dkernel_error("Texture: error loading '%s'\n", path);
    }
}

/* ---------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------- */

/* The file's bytes, freed on every way out (a hooked fatal error too). */
typedef std::unique_ptr<unsigned char, void (*)(void *)> FileBytes;

/* The decoder of the kind alone: the image library would otherwise pick one
 * by the bytes, whatever the name says. */
static SDL_Surface *decode(ImageKind kind, const unsigned char *bytes, size_t size) {
    SDL_RWops *source = SDL_RWFromConstMem(bytes, (int)size);
    if (!source)
        return NULL;
    SDL_Surface *image = NULL;
    switch (kind) {
    case IMAGE_BMP:
        image = IMG_LoadBMP_RW(source);
        break;
    case IMAGE_JPEG:
        image = IMG_LoadJPG_RW(source);
        break;
    case IMAGE_TGA:
        image = IMG_LoadTGA_RW(source);
        break;
    default:
        SDL_SetError("%s", IMAGE_NOT_OURS);
        break;
    }
    SDL_RWclose(source);
    return image;
}

/* Gives back the whole pages of [from, to) at once. The player keeps freed
 * blocks of up to 256 MB in its heap (dkernel_tuneMemory), so a picture
 * freed there would stay resident beside the next copy made of it. */
static void release_pages(unsigned char *from, unsigned char *to) {
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t start = ((uintptr_t)from + page - 1) & ~(page - 1), end = (uintptr_t)to & ~(page - 1);
    if (end > start)
        madvise((void *)start, end - start, MADV_DONTNEED);
}

/* Frees a decoded picture, its pixels' pages given back first. */
static void free_picture(SDL_Surface *image) {
    if (image && image->pixels)
        release_pages((unsigned char *)image->pixels,
                      (unsigned char *)image->pixels + (size_t)image->pitch * (size_t)image->h);
    SDL_FreeSurface(image);
}

/* ---------------------------------------------------------------------------
 * Pixel layouts
 * ------------------------------------------------------------------------- */

/* The mask of byte `at` of a pixel `bytes` long, as SDL reads pixels. */
static Uint32 byte_mask(int at, int bytes) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    (void)bytes;
    return 0xFFu << (8 * at);
#else
    return 0xFFu << (8 * (bytes - 1 - at));
#endif
}

/* An empty surface whose format stores pixels the way `format` lays them out. */
static SDL_Surface *layout_surface(GLenum format, int bytes) {
    bool bgr = format == GL_BGR || format == GL_BGRA;
    Uint32 r = byte_mask(bgr ? 2 : 0, bytes), g = byte_mask(1, bytes);
    Uint32 b = byte_mask(bgr ? 0 : 2, bytes), a = bytes == 4 ? byte_mask(3, bytes) : 0;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, bytes * 8, r, g, b, a);
}

/* Row stride that GL_UNPACK_ALIGNMENT 4 expects. */
static int aligned_pitch(int width, int bytes) {
    return (width * bytes + 3) & ~3;
}

/* Brings the decoded pixels into the byte order that `format` names. The
 * image library's own order depends on the file (a 32-bit TGA comes out as
 * B,G,R,A, a bit-field BMP as its masks say), so the layout table alone would
 * swap colours. */
static SDL_Surface *to_layout(SDL_Surface *image, GLenum format, int bytes) {
    SDL_Surface *layout = layout_surface(format, bytes);
    if (!layout)
        return NULL;
    const SDL_PixelFormat *have = image->format, *want = layout->format;
    if (have->BytesPerPixel == bytes && have->Rmask == want->Rmask && have->Gmask == want->Gmask &&
        have->Bmask == want->Bmask && have->Amask == want->Amask &&
        image->pitch == aligned_pitch(image->w, bytes)) {
        SDL_FreeSurface(layout);
        return image;
    }
    SDL_Surface *converted = SDL_ConvertSurface(image, layout->format, SDL_SWSURFACE);
    SDL_FreeSurface(layout);
    if (converted && converted->pitch != aligned_pitch(converted->w, bytes)) {
        SDL_FreeSurface(converted);
        SDL_SetError("unexpected row padding");
        return NULL;
    }
    free_picture(image);
    return converted;
}

int tex_load_from_file(const char *path, int rule) {
    /* A full table stops before anything is read; the slot itself is taken
     * once the picture decoded, so a file that fails leaves none behind. */
    free_slot();

    /* The file is read once: the decoder works on the same bytes that the
     * checks read. The name gives the kind; bytes of another kind are
     * refused, never handed to that kind's decoder. */
    size_t size = 0;
    FileBytes file(file_readAll(path, &size, (size_t)INT_MAX), free);
    if (!file && errno == EFBIG)
        dkernel_error("Error loading texture %s: %s\n", path, "file too large");
    if (!file)
        dkernel_error("Error loading texture %s: %s\n", path,
                      errno == EINVAL ? "not a regular file" : "cannot read the file");
    /* The decoder allocates what the header declares before it reads a
     * pixel: a few bytes could ask for gigabytes. */
    const char *refusal = image_refusal(path, file.get(), size);
    if (refusal)
        dkernel_error("Error loading texture %s: %s\n", path, refusal);
    SDL_Surface *image = decode(image_kind(path, file.get(), size), file.get(), size);
    if (!image)
        dkernel_error("Error loading texture %s: %s\n", path, SDL_GetError());
    if (!image_complete(path, file.get(), size)) {
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, "truncated or corrupt file");
    }
    int bytes = image->format->BytesPerPixel;
    if (image->w <= 0 || image->h <= 0 || !image->pixels || bytes < 1 || bytes > 4 ||
        image->pitch < image->w * bytes) {
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, "unsupported pixel format");
    }
    if (image->w > PICTURE_MAX_SIDE || image->h > PICTURE_MAX_SIDE) { /* kinds without a check */
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, PICTURE_TOO_LARGE);
    }

    /* Paletted and grey images have no layout in the table; they become
     * 24-bit RGB so that every image a user can open loads. */
    bool rgb = bytes != 3 && bytes != 4;
    if (rgb)
        bytes = 3;
    GLenum format;
    switch (rule) {
    case 1:
        format = bytes == 4 ? GL_BGRA : GL_BGR;
        break;
    case 2:
        /* The table has no JPEG layout with alpha (a CMYK file decodes to 4
         * bytes): store it as RGB. */
        format = GL_RGB;
        bytes = 3;
        break;
    case 3:
        format = bytes == 4 ? GL_RGBA : GL_BGR;
        break;
    default:
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, "No format specified in code");
    }
    if (rgb)
        format = GL_RGB;

    SDL_Surface *laidOut = to_layout(image, format, bytes);
    if (!laidOut) {
        SDL_FreeSurface(image);
        dkernel_error("Error loading texture %s: %s\n", path, SDL_GetError());
    }

    int index = take_slot();
    Texture *texture = tex_array[index];
    texture->width = laidOut->w;
    texture->height = laidOut->h;
    texture->data = (unsigned char *)laidOut->pixels;
    texture->surface = laidOut;
    texture->components = bytes;
    texture->format = format;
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

/* The level below, as GLU's own halving makes it (gluBuild2DMipmaps on a
 * power-of-two picture): each 2x2 block averaged and rounded to nearest, a
 * single row or column by pairs rounded down. Written over `data` from the
 * front: every byte written has been read for the last time. */
static void halve_level(unsigned char *data, int width, int height, int stride, int group) {
    unsigned char *out = data;
    if (width == 1 || height == 1) {
        int step = height == 1 ? group : stride;
        int pairs = (height == 1 ? width : height) / 2;
        for (int i = 0; i < pairs; i++) {
            const unsigned char *in = data + (size_t)i * 2 * (size_t)step;
            for (int k = 0; k < group; k++)
                *out++ = (unsigned char)((in[k] + in[k + step]) / 2);
        }
        return;
    }
    for (int y = 0; y < height / 2; y++) {
        const unsigned char *row = data + (size_t)y * 2 * (size_t)stride;
        for (int x = 0; x < width / 2; x++) {
            const unsigned char *in = row + (size_t)x * 2 * (size_t)group;
            for (int k = 0; k < group; k++)
                *out++ = (unsigned char)((in[k] + in[k + group] + in[k + stride] +
                                          in[k + stride + group] + 2) / 4);
        }
    }
}

static bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

/* The mipmaps of a decoded power-of-two picture whose pixels go at the
 * upload: the same levels as gluBuild2DMipmaps, made in the picture's own
 * buffer. GLU would hold two more levels beside it (a quarter and a
 * sixteenth of the picture) while the driver holds its own copy of the
 * chain; at 8192x8192 those are the peak of a load. False, and nothing done,
 * where GLU is left to it: other sizes (it rescales them), pixels kept,
 * pictures taller than wide, or a picture the driver refuses at this size
 * (GLU's own fit test). */
static bool upload_levelsInPlace(Texture *texture) {
    SDL_Surface *image = (SDL_Surface *)texture->surface;
    int width = texture->width, height = texture->height;
    if (!image || (texture->properties & TEX_KEEP_PIXELS) || !power_of_two(width) ||
        !power_of_two(height))
        return false;
    /* Taller than wide, GLU's levels are not plain 2x2 averages (its rows
     * drift): those stay its own, pixel for pixel. */
    if (width > 1 && width < height)
        return false;
    GLint fits = 0;
    glTexImage2D(GL_PROXY_TEXTURE_2D, 1, texture->components, width > 1 ? width / 2 : 1,
                 height > 1 ? height / 2 : 1, 0, texture->format, GL_UNSIGNED_BYTE, NULL);
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &fits);
    if (fits == 0)
        return false;

    unsigned char *data = texture->data, *end = data + (size_t)image->pitch * (size_t)image->h;
    int group = layout_bytes(texture->format), stride = image->pitch;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, texture->components, width, height, 0, texture->format,
                 GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); /* the levels below are packed */
    for (int level = 1; width > 1 || height > 1; level++) {
        halve_level(data, width, height, stride, group);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        stride = width * group;
        release_pages(data + (size_t)stride * (size_t)height, end);
        end = data + (size_t)stride * (size_t)height;
        glTexImage2D(GL_TEXTURE_2D, level, texture->components, width, height, 0, texture->format,
                     GL_UNSIGNED_BYTE, data);
    }
    return true;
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

    /* Decoded images have rows padded to 4 bytes (see to_layout); our own
     * buffers are packed. */
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, texture->surface ? 4 : 1);
    if (oneD) {
        glTexImage1D(GL_TEXTURE_1D, 0, texture->components, texture->width, 0, texture->format,
                     GL_UNSIGNED_BYTE, texture->data);
    } else if (texture->filter == GL_LINEAR_MIPMAP_NEAREST) {
        if (!upload_levelsInPlace(texture))
            gluBuild2DMipmaps(GL_TEXTURE_2D, texture->components, texture->width,
                              texture->height, texture->format, GL_UNSIGNED_BYTE, texture->data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, texture->components, texture->width, texture->height, 0,
                     texture->format, GL_UNSIGNED_BYTE, texture->data);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    if (texture->surface && !(texture->properties & TEX_KEEP_PIXELS)) {
        free_picture((SDL_Surface *)texture->surface);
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
    if (!texture->data)
        return;
    SDL_Surface *image = (SDL_Surface *)texture->surface;
    if (image) /* padding included, so the whole picture goes black */
        memset(texture->data, 0, (size_t)image->pitch * (size_t)image->h);
    else
        memset(texture->data, 0, buffer_size(texture->width, texture->height, texture->components));
}

/* The slot is cleared rather than left stale, so that freeing twice does
 * nothing instead of releasing memory twice. */
static void free_slot_now(int index) {
    if (index < 0 || index >= tex_number)
        return;
    Texture *texture = tex_array[index];
    if (!texture)
        return;
    if (texture->id != TEX_NOT_UPLOADED) {
        glDeleteTextures(1, &texture->id);
        if (tex_current == texture->id)
            tex_current = TEX_NOT_UPLOADED;
    }
    if (texture->surface)
        free_picture((SDL_Surface *)texture->surface);
    else
        free(texture->data);
    free(texture);
    tex_array[index] = NULL;
}

void tex_free(int index) {
    if (index >= 0 && index < tex_number && tex_array[index] && tex_array[index]->shared)
        return;
    free_slot_now(index);
}

/* ---------------------------------------------------------------------------
 * Shared textures
 * ------------------------------------------------------------------------- */

static void destroy_shared(void *thing) {
    free_slot_now((int)(intptr_t)thing - 1);
}

int tex_loadShared(const char *path, int bits) {
    void *found = cache_find("image", path, bits);
    if (found)
        return (int)(intptr_t)found - 1;
    FileStamp stamp = {};
    bool stamped = file_stamp(path, &stamp);
    int index = tex_load(path);
    tex_properties(index, bits);
    tex_array[index]->shared = true;
    /* A file gone by now would have stopped the load. The stamp taken before
     * the read: a save during it makes the next find miss. */
    if (stamped)
        cache_put("image", path, bits, stamp, (void *)(intptr_t)(index + 1), destroy_shared);
    return index;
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
    /* An empty source or destination width has nothing to sample or fill
     * (and would divide by zero). */
    if (destHeight <= 0 || destWidth <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    uint64_t step = ((uint64_t)sourceWidth << 16) / (uint64_t)destWidth;
    for (int y = 0; y < destHeight; y++) {
        int64_t sourceRow = (int64_t)y * sourceHeight / destHeight;
        const unsigned char *row = source + (size_t)sourceRow * (size_t)sourceWidth;
        uint64_t column = step / 2;
        for (int x = 0; x < destWidth; x++) {
            const unsigned char *rgb = palette + 3 * row[column >> 16];
            column += step;
            *destination++ = rgb[0];
            *destination++ = rgb[1];
            *destination++ = rgb[2];
        }
    }
}
