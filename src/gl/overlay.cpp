/*
 * overlay.cpp - the debug font and overlays.
 *
 * Not written yet: the kernel's calls stand at their places and draw nothing.
 */
#include "gl/overlay.h"

void text_load_font(void) {}

void drawFps(void) {}

void drawTiming(void) {}
