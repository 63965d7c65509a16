/*
 * capture.h - screenshots and frame recording to TGA files.
 */
#ifndef DEMO_GL_CAPTURE_H
#define DEMO_GL_CAPTURE_H

void gldrv_screenshot(void);
void gldrv_capture(void);

#endif
