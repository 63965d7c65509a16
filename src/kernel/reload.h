/*
 * reload.h - the demo rebuilt in place from its script, for authors (the r
 * key, --watch).
 *
 * A reload reads and checks the script inside the running process while the
 * old demo stays as it is: the window, the OpenGL context and the audio
 * device stay open, and files that did not change come from the file cache
 * (resources/cache.h) without being read again. Every section is built
 * afresh; the sections of a type's preload stay for the run. When anything is
 * wrong (a fault of the script, of a section's files or of the debug font),
 * the new demo is dropped, the faults are printed as --check prints them and
 * shown in the window, and the old demo goes on. A clean script replaces the
 * old demo, which lets go of everything only it used, and the new one goes
 * on at the same time, paused if it was, its sections caught up as for a
 * seek. A change of the window's settings (size, full screen, render area,
 * colour depth, depth and stencil bits) or of `record` or `bench` starts the
 * player afresh on the same command line instead.
 */
#ifndef DEMO_KERNEL_RELOAD_H
#define DEMO_KERNEL_RELOAD_H

#include <string>
#include <vector>

/* Reloads now (the r key); while recording or exporting nothing happens. */
void dkernel_reload(void);

/* Reads, checks and loads the script into a demo with no sections (the
 * start of --watch, whose script may be faulty); the faults are shown as a
 * reload's. True when the script plays. */
bool dkernel_loadWatched(void);

/* Lets go of the demo that plays and of everything only it used, as a
 * reload to an empty script would: for tests and the soak. */
void dkernel_dropDemo(void);

/* --watch: the script and every file it read are watched from now on. */
void dkernel_startWatch(void);

/* Once a turn of the main loop: with --watch, a change of a watched file
 * reloads. True when it did (the picture may have changed). */
bool dkernel_pollReload(void);

/* A fault that stopped a frame under --watch: printed and shown with the
 * section's place, and the timeline holds (dkernel_faultHeld) until a
 * reload brings a clean script. */
void dkernel_holdFault(const char *message);
bool dkernel_faultHeld(void);

/* Where the faults go besides standard error: the window's band, set by the
 * program at start-up (none: standard error only). An empty list clears it. */
void dkernel_setFaultDisplay(void (*show)(const std::vector<std::string> &lines));

/* Reloads that replaced the demo so far: the frame loop says when the first
 * frame after one is shown (DEMOPLAYER_TRACE_RELOAD). */
unsigned dkernel_reloadCount(void);

#endif
