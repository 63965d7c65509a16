/*
 * limits.h - what the program assumes of the OpenGL drivers it runs on.
 *
 * One side limit serves every picture: an image file, the window and the
 * render area. The BGR layouts are OpenGL 1.2's; headers of 1.1 lack their
 * names, which the texture table and the particle picture both use.
 */
#ifndef DEMO_RESOURCES_LIMITS_H
#define DEMO_RESOURCES_LIMITS_H

/* The largest texture side and viewport side of the drivers we run on
 * (Mesa's llvmpipe). */
#define PICTURE_MAX_SIDE 16384
/* The refusal of an image file beyond it. */
#define PICTURE_TOO_LARGE "larger than 16384 pixels a side"

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

#endif
