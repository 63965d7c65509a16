/*
 * transport.h - the author's transport: pause, seek, jumps and frame steps.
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

/* The jumps' targets, for `direction` +1 (forwards) or -1 (backwards); each
 * returns `t` itself when there is nowhere to go. A time within a fraction
 * of a millisecond of a grid point counts as on it, so that repeated steps
 * from a float time never stand still. */

/* The nearest start or end of a section in the played range strictly after
 * (or before) `t`, within demo_start and the played end. */
float dkernel_nextBoundary(float t, int direction);
/* The next (or previous) frame time of the recording clock, demo_start +
 * n / record_fps (25 fps when record_fps is no rate). */
float dkernel_frameStep(float t, int direction);
/* The next (or previous) bar line, beat_offset + 4k * 60 / bpm; `t` when
 * bpm is 0 (no grid). */
float dkernel_nextBar(float t, int direction);

/* The keys' moves: each is a seek that keeps the pause, and does nothing
 * when there is nowhere to go. A frame step pauses first. */
void dkernel_jumpBoundary(int direction);
void dkernel_stepFrame(int direction);
void dkernel_jumpBar(int direction);

#endif
