/*
 * clock.h - the demo clock and its policies.
 *
 * A frame shows the demo at demoSystem.runTime. Live play follows real time;
 * a recording puts frame n at demo_start + n / record_fps and an export at
 * start + n / fps, both computed afresh for every frame so that no sum
 * drifts and the picture stays on the music's samples over any length.
 */
#ifndef DEMO_KERNEL_CLOCK_H
#define DEMO_KERNEL_CLOCK_H

#include <stdint.h>

/* The clock reading in seconds. */
float dkernel_clock(void);

/* The clock, queues and counters as a play from demo_start finds them. */
void init_control_vars(void);
/* Real time counts from now. */
void init_timer(void);
/* After a frame: the clock goes on by the real time that passed, or to the
 * recording's next frame time. */
void process_timer(void);

/* True when the frames are kept (a recording or an export): their bytes must
 * not depend on the machine's speed, so nothing is skipped for time. */
bool clock_keepsFrames(void);

/* Frames on exact times from here on: frame n shows start + n / fps. */
void clock_setExact(double start, double fps);
/* True while frames lie on exact times. */
bool clock_exact(void);
/* Under exact times: sets runTime and frameTime for frame `frame`. */
void clock_exactFrame(int64_t frame);

#endif
