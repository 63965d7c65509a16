/*
 * mainloop.h - the program run: start-up, the one frame loop, shutdown.
 */
#ifndef DEMO_PLAYER_MAINLOOP_H
#define DEMO_PLAYER_MAINLOOP_H

/* The program run: script, start-up, frames, shutdown. Returns the exit status. */
int SDL_main(int argc, char **argv);

/* What the lower floors call back, set before anything else: the shutdown
 * before a fatal message, the section types, the events between loading
 * steps. */
void dkernel_setHooks(void);

/* The allocator set up for the renderer's per-frame buffers; before anything
 * is allocated. */
void dkernel_tuneMemory(void);
void dkernel_initDemo(void);
/* The start under --watch: the window opens whatever the script's faults,
 * which are shown there until a save mends them (kernel/reload.h). */
void dkernel_initWatched(void);
/* Frames until the demo ends: played and recorded ones a turn at a time
 * between events, an export's until its range is done. */
void dkernel_mainLoop(void);
/* One frame of a play: drawn, handed to the output, then the clock goes on
 * (and a looping timeline starts again). */
void dkernel_doExec(void);
/* Shuts the demo down as far as it was started (the score, with `bench`). */
void dkernel_closeDemo(void);

#endif
