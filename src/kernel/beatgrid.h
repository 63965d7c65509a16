/*
 * beatgrid.h - the script's beat grid (bpm, beat_offset) read as music: where
 * a time falls in bars and beats, and how far it lies from the nearest beat.
 *
 * A bar is four beats; the beat at beat_offset starts bar 1. The grid goes on
 * backwards: the bar before it is bar 0, the one before that bar -1, and so
 * on, each with beats 1 to 4. Without a grid (bpm 0) nothing here applies.
 * The transport's bar jumps are kernel/transport.h's.
 */
#ifndef DEMO_KERNEL_BEATGRID_H
#define DEMO_KERNEL_BEATGRID_H

/* True when the script set a beat grid (bpm above 0). */
bool beat_gridOn(void);

/* The bar and the beat in it (1 to 4) at time `t`; a time the float clock
 * put next to a beat counts as on it. Needs a grid. */
void beat_position(float t, int *bar, int *beat);

/* The distance in seconds from `t` to the nearest beat, signed (positive
 * when `t` comes after it). Needs a grid. */
double beat_offBeat(float t);

#endif
