/*
 * gldrv.cpp - the window, the OpenGL context and the frame's path to the screen.
 *
 * A frame: gldrv_initRender selects the render area in the lower-left corner
 * of the back buffer and clears it; the sections draw; gldrv_endRender copies
 * the area into the frame texture and draws it across a letterboxed viewport;
 * overlays go on top; gldrv_swap shows it.
 */
#include "gl/gldrv.h"

#include "base/error.h"
#include "resources/limits.h"
#include "resources/texture.h"

#include <SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

GlDriver glDriver;

static int rtTexID = -1;
static int viewPortHeight;

/* Multisampling: the frame is drawn into a frame buffer object of the
 * render area's size and blitted (resolved) into the render area. The
 * window's own visuals have no samples under Mesa's software renderer. */
static struct {
    PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers;
    PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers;
    PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC storageMultisample;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus;
    PFNGLBLITFRAMEBUFFEREXTPROC blitFramebuffer;
    GLuint framebuffer;
    bool drawing; /* the multisampled frame is the draw target */
} msaa;

/* ---------------------------------------------------------------------------
 * Code tables
 * ------------------------------------------------------------------------- */

static const GLenum blendFactor[13] = {
    0,
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
};

static const GLenum alphaFunction[8] = {
    0, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_ALWAYS,
};

/* Truncates toward zero like a C cast. Values beyond int saturate and NaN
 * reads as INT_MIN (what the hardware cast yields), so the cast is never
 * undefined and such codes fall outside every table. */
static int code_of(float value) {
    if (isnan(value) || value < -2147483648.0f)
        return INT_MIN;
    if (value >= 2147483648.0f)
        return INT_MAX;
    return (int)value;
}

void gldrv_checkBlendingMode(float source, float destination) {
    if (source == -1.0f)
        return;
    int src = code_of(source);
    if (src < 1 || src > 12)
        dkernel_error("Invalid Source Blending Mode: %i", src);
    int dst = code_of(destination);
    if (dst < 1 || dst > 12)
        dkernel_error("Invalid Destination Blending Mode: %i", dst);
}

void gldrv_SetBlendingMode(float source, float destination) {
    if (source == -1.0f)
        return;
    gldrv_checkBlendingMode(source, destination);
    glBlendFunc(blendFactor[code_of(source)], blendFactor[code_of(destination)]);
    glEnable(GL_BLEND);
}

void gldrv_checkAlphaMode(float comparison, float reference) {
    int code = code_of(comparison);
    if (code < 1 || code > 7)
        dkernel_error("Invalid Alpha Mode: %i", code);
    if (!(reference >= -0.001f && reference <= 1.001f))
        dkernel_error("Invalid Alpha Value: %f", reference);
}

void gldrv_SetAlphaMode(float comparison, float reference) {
    gldrv_checkAlphaMode(comparison, reference);
    glAlphaFunc(alphaFunction[code_of(comparison)], reference);
    glEnable(GL_ALPHA_TEST);
}

/* ---------------------------------------------------------------------------
 * Start-up
 * ------------------------------------------------------------------------- */

void gldrv_create(void) {
    glDriver.fullscreen = 1;
    glDriver.panoramic = 1;
    glDriver.info = 0;
    glDriver.extensions = 0;
    glDriver.width = 800;
    glDriver.height = 600;
    glDriver.rttWidth = 512;
    glDriver.rttHeight = 512;
    glDriver.bpp = 32;
    glDriver.zbuffer = 16;
    glDriver.stencil = 0;
    glDriver.aspect = 16.0f / 9.0f;
    glDriver.samples = 0;
}

static void init_multisample(void) {
    int samples = glDriver.samples;
    GLint most = 0;
    bool offered = gldrv_checkEXT("GL_EXT_framebuffer_object") &&
                   gldrv_checkEXT("GL_EXT_framebuffer_multisample") &&
                   gldrv_checkEXT("GL_EXT_framebuffer_blit");
    if (offered)
        glGetIntegerv(GL_MAX_SAMPLES_EXT, &most);
#define LOOK_UP(field, name) msaa.field = (decltype(msaa.field))SDL_GL_GetProcAddress(name)
    LOOK_UP(genFramebuffers, "glGenFramebuffersEXT");
    LOOK_UP(bindFramebuffer, "glBindFramebufferEXT");
    LOOK_UP(genRenderbuffers, "glGenRenderbuffersEXT");
    LOOK_UP(bindRenderbuffer, "glBindRenderbufferEXT");
    LOOK_UP(storageMultisample, "glRenderbufferStorageMultisampleEXT");
    LOOK_UP(framebufferRenderbuffer, "glFramebufferRenderbufferEXT");
    LOOK_UP(checkFramebufferStatus, "glCheckFramebufferStatusEXT");
    LOOK_UP(blitFramebuffer, "glBlitFramebufferEXT");
#undef LOOK_UP
    if (!offered || most < samples || !msaa.genFramebuffers || !msaa.bindFramebuffer ||
        !msaa.genRenderbuffers || !msaa.bindRenderbuffer || !msaa.storageMultisample ||
        !msaa.framebufferRenderbuffer || !msaa.checkFramebufferStatus || !msaa.blitFramebuffer)
        dkernel_error("This OpenGL driver does not draw with %d samples (it offers at most %d)",
                      samples, (int)most);

    GLuint buffers[2];
    msaa.genFramebuffers(1, &msaa.framebuffer);
    msaa.bindFramebuffer(GL_FRAMEBUFFER_EXT, msaa.framebuffer);
    msaa.genRenderbuffers(2, buffers);
    msaa.bindRenderbuffer(GL_RENDERBUFFER_EXT, buffers[0]);
    msaa.storageMultisample(GL_RENDERBUFFER_EXT, samples, GL_RGBA8, glDriver.rttWidth,
                            glDriver.rttHeight);
    msaa.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 buffers[0]);
    /* depth, and stencil when the script asks for one, as the window has */
    msaa.bindRenderbuffer(GL_RENDERBUFFER_EXT, buffers[1]);
    msaa.storageMultisample(GL_RENDERBUFFER_EXT, samples,
                            glDriver.stencil > 0 ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24,
                            glDriver.rttWidth, glDriver.rttHeight);
    msaa.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 buffers[1]);
    if (glDriver.stencil > 0)
        msaa.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, buffers[1]);
    GLenum status = msaa.checkFramebufferStatus(GL_FRAMEBUFFER_EXT);
    msaa.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    msaa.bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT || glGetError() != GL_NO_ERROR)
        dkernel_error("This OpenGL driver does not draw a %dx%d render area with %d samples",
                      glDriver.rttWidth, glDriver.rttHeight, samples);
}

void gldrv_init(const char *caption) {
    /* Beyond the largest viewport the driver takes, sizes wrap and the demo
     * plays into a black window; a window larger than the screen is fine. */
    if (glDriver.width > PICTURE_MAX_SIDE || glDriver.height > PICTURE_MAX_SIDE)
        dkernel_error("Window %dx%d is larger than %d pixels a side", glDriver.width,
                      glDriver.height, PICTURE_MAX_SIDE);
    /* The render area is drawn in and read back from the window's frame
     * buffer, so it has to lie inside the window. */
    if (glDriver.rttWidth <= 0 || glDriver.rttHeight <= 0 || glDriver.rttWidth > glDriver.width ||
        glDriver.rttHeight > glDriver.height)
        dkernel_error("Render area %dx%d does not fit in the %dx%d window", glDriver.rttWidth,
                      glDriver.rttHeight, glDriver.width, glDriver.height);

    /* SDL's parachute would call SDL_Quit from a signal handler, which can
     * hang in the driver: the player's own handlers end it instead. */
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0)
        dkernel_error("Video initialization failed: %s", SDL_GetError());
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (!info)
        dkernel_error("Get video info failed: %s", SDL_GetError());

    SDL_ShowCursor(SDL_DISABLE);

    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, glDriver.zbuffer);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, glDriver.stencil);
    SDL_WM_SetCaption(caption, NULL);

    Uint32 flags = SDL_HWSURFACE | SDL_OPENGL;
    if (glDriver.fullscreen)
        flags |= SDL_FULLSCREEN;
    else
        glDriver.bpp = info->vfmt->BitsPerPixel;
    if (!SDL_SetVideoMode(glDriver.width, glDriver.height, glDriver.bpp, flags))
        dkernel_error("Set video mode failed: %s", SDL_GetError());
    /* A window or frame texture beyond what this display's OpenGL takes
     * would draw a cut or empty picture: say so instead. Before anything
     * sets it, the viewport is the drawable the context really got. */
    GLint most[2] = {0, 0}, drawable[4] = {0, 0, 0, 0}, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, most);
    glGetIntegerv(GL_VIEWPORT, drawable);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    if (drawable[2] < glDriver.width || drawable[3] < glDriver.height || most[0] < glDriver.width ||
        most[1] < glDriver.height || texture < glDriver.rttWidth || texture < glDriver.rttHeight)
        dkernel_error("The display cannot hold a %dx%d window with a %dx%d render area "
                      "(its OpenGL draws at most %dx%d, textures of %d a side)",
                      glDriver.width, glDriver.height, glDriver.rttWidth, glDriver.rttHeight,
                      (int)most[0], (int)most[1], (int)texture);
    if (glDriver.info)
        gldrv_saveInfo();
    gldrv_initState();
    gldrv_initRTT();
    if (glDriver.samples > 1)
        init_multisample();
}

static const char *gl_string(GLenum name) {
    const GLubyte *text = glGetString(name);
    return text ? (const char *)text : "";
}

void gldrv_saveInfo(void) {
    printf("\n// OpenGL driver information\n");
    printf("// ---------------------------\n\n");
    printf("vendor :\n%s\n\n", gl_string(GL_VENDOR));
    printf("renderer :\n%s\n\n", gl_string(GL_RENDERER));
    printf("version : \n%s\n\n", gl_string(GL_VERSION));
    printf("standard extensions : \n");
    printf("%s\n\n", gl_string(GL_EXTENSIONS));
    fflush(stdout);
}

void gldrv_initState(void) {
    glViewport(0, 0, glDriver.width, glDriver.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
}

void gldrv_initRTT(void) {
    rtTexID = tex_new(glDriver.rttWidth, glDriver.rttHeight, GL_RGB, 3);
    tex_properties(rtTexID, TEX_LINEAR | TEX_CLAMP);
    tex_upload(rtTexID);

    glDriver.aspect = glDriver.panoramic ? 16.0f / 9.0f : 4.0f / 3.0f;
    viewPortHeight = (int)((float)glDriver.width / glDriver.aspect);
}

int gldrv_checkEXT(const char *name) {
    const GLubyte *extensions = glGetString(GL_EXTENSIONS);
    return extensions && name && strstr((const char *)extensions, name) ? 1 : 0;
}

int gldrv_frameTexture(void) {
    return rtTexID;
}

int gldrv_viewPortHeight(void) {
    return viewPortHeight;
}

/* ---------------------------------------------------------------------------
 * Frame
 * ------------------------------------------------------------------------- */

void gldrv_initRender(void) {
    if (msaa.framebuffer) {
        msaa.bindFramebuffer(GL_FRAMEBUFFER_EXT, msaa.framebuffer);
        msaa.drawing = true;
    }
    glViewport(0, 0, glDriver.rttWidth, glDriver.rttHeight);
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (glDriver.stencil > 0)
        mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

void gldrv_resolve(void) {
    if (!msaa.drawing)
        return;
    msaa.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, msaa.framebuffer);
    msaa.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    /* the blit obeys the scissor test: a section may have left it on */
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    msaa.blitFramebuffer(0, 0, glDriver.rttWidth, glDriver.rttHeight, 0, 0, glDriver.rttWidth,
                         glDriver.rttHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    /* copies read the resolved picture; drawing goes on multisampled */
    msaa.bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, 0);
    msaa.bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, msaa.framebuffer);
}

void gldrv_finishFrame(void) {
    if (!msaa.drawing)
        return;
    gldrv_resolve();
    msaa.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    msaa.drawing = false;
}

void gldrv_endRender(void) {
    gldrv_finishFrame();
    tex_bind(rtTexID);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, glDriver.rttWidth, glDriver.rttHeight);
    gldrv_showFrame();
}

void gldrv_showFrame(void) {
    glClear(GL_COLOR_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    int y = (int)((float)(glDriver.height - viewPortHeight) * 0.5f);
    glViewport(0, y, glDriver.width, viewPortHeight);

    /* The depth buffer still holds the frame's depths under the picture: with
     * the test on, the square (at depth 0.5) would lose to everything nearer
     * and leave black holes. Off, it also leaves those depths unwritten. */
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    tex_bind(rtTexID);
    gldrv_texquad();
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
}

void gldrv_swap(void) {
    gldrv_finishFrame();
    glFinish();
    SDL_GL_SwapBuffers();
}

static void pop_to_bottom(GLenum mode, GLenum depthQuery) {
    GLint depth = 1;
    glMatrixMode(mode);
    glGetIntegerv(depthQuery, &depth);
    for (; depth > 1; depth--)
        glPopMatrix();
}

void gldrv_recover(void) {
    glEnd(); /* an error when none is open, cleared below */
    glGetError();
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 0; depth--)
        glPopAttrib();
    pop_to_bottom(GL_TEXTURE, GL_TEXTURE_STACK_DEPTH);
    pop_to_bottom(GL_PROJECTION, GL_PROJECTION_STACK_DEPTH);
    pop_to_bottom(GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH);
    while (glGetError() != GL_NO_ERROR) {
    }
}

void gldrv_setCaption(const char *caption) {
    SDL_WM_SetCaption(caption, NULL);
}

void gldrv_close(void) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

/* ---------------------------------------------------------------------------
 * Window pixels
 * ------------------------------------------------------------------------- */

void viewOrtho(void) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, (double)glDriver.width, (double)glDriver.height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void viewPerspective(void) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

/* ---------------------------------------------------------------------------
 * Unit squares
 * ------------------------------------------------------------------------- */

void gldrv_quad(void) {
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glEnd();
}

void gldrv_texquad(void) {
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glEnd();
}
