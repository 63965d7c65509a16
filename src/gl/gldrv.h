/*
 * gldrv.h - the window, the OpenGL context and the frame's path to the screen.
 *
 * Sections draw off-screen into the render area (rttWidth x rttHeight, the
 * lower-left corner of the back buffer); the driver copies it into the frame
 * texture and draws that letterboxed at 16:9 or 4:3 across the window. It also
 * turns the blending and alpha-test codes of section params into GL state.
 */
#ifndef DEMO_GL_GLDRV_H
#define DEMO_GL_GLDRV_H

#include <stdint.h>

struct GlDriver {
    int32_t fullscreen;
    int32_t panoramic;
    int32_t info;
    int32_t extensions;
    int32_t width;
    int32_t height;
    int32_t rttWidth;
    int32_t rttHeight;
    int32_t bpp;
    int32_t zbuffer;
    int32_t stencil;
    float aspect;
    int32_t samples; /* above 1: frames drawn multisampled, resolved to the render area */
};

extern GlDriver glDriver;

void gldrv_create(void);
/* Opens the window (titled `caption`) and the context, and sets up the
 * render area. */
void gldrv_init(const char *caption);
void gldrv_saveInfo(void);
void gldrv_initState(void);
void gldrv_initRTT(void);
int gldrv_checkEXT(const char *name);

void gldrv_initRender(void);
void gldrv_endRender(void);
/* With multisampling, makes the render area hold the frame drawn so far:
 * whatever reads the frame (a copy, a read-back) calls it first. Drawing
 * goes on into the multisampled frame. Without, it does nothing. */
void gldrv_resolve(void);
/* Resolves and draws into the window again: the frame is done. */
void gldrv_finishFrame(void);
/* Draws the frame texture letterboxed across the window (a paused frame
 * shows the last one again this way). */
void gldrv_showFrame(void);
void gldrv_swap(void);
void gldrv_close(void);
/* Retitles the open window (a reloaded script may name the demo anew). */
void gldrv_setCaption(const char *caption);
/* After a fault left a frame half drawn: ends an open glBegin, pops the
 * matrix and attribute stacks back to their bottom, and clears the error. */
void gldrv_recover(void);

/* Pushes the projection and sets window pixels (0, 0 top-left, y downwards,
 * z -1 to 1), then pushes the modelview and loads the identity. */
void viewOrtho(void);
/* Pops the modelview, then the projection; the projection matrix stays
 * current. */
void viewPerspective(void);

void gldrv_quad(void);
void gldrv_texquad(void);
void gldrv_SetBlendingMode(float source, float destination);
void gldrv_SetAlphaMode(float comparison, float reference);
/* The faults the two above stop on, without touching OpenGL: for the checks
 * made before the show. */
void gldrv_checkBlendingMode(float source, float destination);
void gldrv_checkAlphaMode(float comparison, float reference);

/* The frame texture's index and the picture height on screen. */
int gldrv_frameTexture(void);
int gldrv_viewPortHeight(void);

#endif
