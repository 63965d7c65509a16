/*
 * capture.h - screenshots and frame recording to TGA files.
 *
 * gldrv_screenshot writes the window into the first free screen00.tga to
 * screen99.tga; gldrv_capture writes the render area to video/%08d.tga by the
 * frame number. A picture that cannot be written whole leaves no file; the
 * first such failure of each is reported on standard error.
 */
#ifndef DEMO_OUTPUT_CAPTURE_H
#define DEMO_OUTPUT_CAPTURE_H

void gldrv_screenshot(void);
void gldrv_capture(void);

#endif
