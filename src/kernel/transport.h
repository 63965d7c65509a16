/*
 * transport.h - the author's transport: pause and seek.
 *
 * A seek takes the looping restart's path: every track stops, the queues are
 * rebuilt at the new time without loading anything, the random generator is
 * reseeded, and the clock goes on from there; the frame count goes on.
 * Reloads are kernel/reload.h's.
 */
#ifndef DEMO_KERNEL_TRANSPORT_H
#define DEMO_KERNEL_TRANSPORT_H

/* True when the transport keys act: not while recording. */
bool dkernel_transportAllowed(void);

/* The end of the played range: demo_end, or the latest end of a section in
 * the range when demo_end is 0. */
float dkernel_playedEnd(void);

/* Goes to demo time `t`, held between demo_start and the played end. While
 * paused it stays paused and the next turn of the loop draws the new frame. */
void dkernel_seek(float t);

/* Holds or releases picture and music together. */
void dkernel_setPaused(int paused);

#endif
