/*
 * texture.h - the texture table.
 *
 * Every image the demo draws with lives in `tex_array` and is named elsewhere
 * by its index. Records are created from image files or as empty buffers for
 * render targets, carry their GL properties as bits, are uploaded once and
 * bound through a two-value cache.
 */
#ifndef DEMO_RESOURCES_TEXTURE_H
#define DEMO_RESOURCES_TEXTURE_H

#include <GL/gl.h>
#include <stdint.h>

#define TEX_MAX 1024

#define TEX_LINEAR 1
#define TEX_CLAMP 2
#define TEX_MODULATE 4
#define TEX_1D 8
/* The decoded pixels stay in main memory after the upload (a type that reads
 * them when it loads again, from the cache). */
#define TEX_KEEP_PIXELS 16

struct Texture {
    int width;
    int height;
    unsigned char *data;
    void *surface; /* the decoded SDL_Surface that owns `data`, if any */
    GLuint id;     /* TEX_NOT_UPLOADED until tex_upload */
    int components;
    GLenum format;
    GLenum target;
    int properties;
    GLenum filter;
    GLenum wrap;
    GLenum envMode;
    bool shared; /* the cache's: tex_free leaves it */
};

#define TEX_NOT_UPLOADED ((GLuint)-1)

extern Texture *tex_array[TEX_MAX];
extern int tex_number;
extern GLuint tex_current;
extern GLint env_mode;

int tex_load(const char *path);
/* One texture per path and bits, shared by every user and kept in the file
 * cache (resources/cache.h) while the file keeps its stamp: loaded and given
 * its properties on first use, uploaded by the caller (tex_upload does it
 * once). tex_free leaves it; the cache frees it when no demo uses it. */
int tex_loadShared(const char *path, int bits);
int tex_load_from_file(const char *path, int rule);
int tex_new(int width, int height, GLenum format, int components);
int tex_init(void);
void tex_properties(int index, int bits);
void tex_upload(int index);
void tex_bind(int index);
void tex_reset_bind(void);
void tex_clean(int index);
void tex_free(int index);

void load_palette(const char *path, unsigned char *destination);
void scale_texture8_to_24(const unsigned char *source, int sourceWidth, int sourceHeight,
                          int destWidth, int destHeight, unsigned char *destination,
                          const unsigned char *palette);

#endif
