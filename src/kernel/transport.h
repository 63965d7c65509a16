/*
 * transport.h - the author's transport: pause, seek, reload.
 *
 * A seek takes the looping restart's path: every track stops, the queues are
 * rebuilt at the new time without loading anything, the random generator is
 * reseeded, and the clock goes on from there; the frame count goes on. A
 * reload starts the player afresh on the same command line at the same time.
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

/* Checks the script in a process of its own (--check) while the demo goes
 * on; once the check ends (dkernel_pollReload), a script with any fault is
 * reported and the demo goes on, a clean one starts the player afresh at the
 * current demo time, paused if it was, still watching. */
void dkernel_reload(void);

/* --watch: watches the script, and starts a check that lists the files it
 * reads, which are then watched too. */
void dkernel_startWatch(void);

/* Once a turn of the main loop: the end of a running check, and with
 * --watch the changes that ask for a reload. */
void dkernel_pollReload(void);

#endif
