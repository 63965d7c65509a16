/*
 * mainloop.h - start-up, the demo clock, the main loop and the keyboard.
 */
#ifndef DEMO_KERNEL_MAINLOOP_H
#define DEMO_KERNEL_MAINLOOP_H

union SDL_Event;

/* The program run: script, start-up, frames, shutdown. Returns the exit status. */
int SDL_main(int argc, char **argv);

/* The allocator set up for the renderer's per-frame buffers; before anything
 * is allocated. */
void dkernel_tuneMemory(void);
void dkernel_initDemo(void);
void dkernel_mainLoop(void);
void dkernel_doExec(void);
void init_control_vars(void);
void init_timer(void);
void process_timer(void);
int eventHandler(SDL_Event *event);

/* The clock reading in seconds. */
float dkernel_clock(void);

#endif
