/*
 * overlay.h - the debug font and the frame-rate and timing overlays.
 */
#ifndef DEMO_GL_OVERLAY_H
#define DEMO_GL_OVERLAY_H

void text_load_font(void);
void drawFps(void);
void drawTiming(void);

#endif
