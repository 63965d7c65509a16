/*
 * present.h - a drawn frame's way out of the render area: written to a file
 * or the encoder, then shown in the window with its overlay.
 *
 * The play, the paused turn and the export all end their frames here.
 */
#ifndef DEMO_OUTPUT_PRESENT_H
#define DEMO_OUTPUT_PRESENT_H

/* After the sections have drawn: the frame goes to the encoder while
 * exporting, or to a numbered TGA file while recording, before any overlay;
 * then it is shown letterboxed with one overlay and the fault band, if any,
 * and the buffers swap. An export shows only a few frames a second: the file
 * is what it makes. */
void present_frame(void);

/* Shows the last frame again with fresh overlays, for a paused turn;
 * nothing is written. */
void present_again(void);

#endif
