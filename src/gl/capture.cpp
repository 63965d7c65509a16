/*
 * capture.cpp - screenshots (key s) and frame recording (`record 1`).
 *
 * The TGA writer is not written yet: both calls stand at their places in the
 * frame and write nothing for now.
 */
#include "gl/capture.h"

void gldrv_screenshot(void) {}

void gldrv_capture(void) {}
