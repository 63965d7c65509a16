/*
 * signals.h - how the player ends on a signal.
 *
 * SIGHUP, SIGINT, SIGQUIT, SIGTERM and the faults (SIGSEGV, SIGBUS, SIGFPE,
 * SIGILL, SIGABRT) end the process at once: the encoder child is killed, the
 * scratch files that exist at that moment are removed, one line says which
 * signal it was, and the status is 255. Nothing of SDL, the driver or the
 * heap is touched on the way, so a signal cannot hang in them. SIGXFSZ is
 * ignored: a write past the file-size limit fails with EFBIG and its writer
 * reports it as any other failed write.
 *
 * The handler knows only what the owners publish here: a few fixed slots
 * for scratch paths and the child's pid, set when a file or child appears
 * and cleared when it is gone.
 */
#ifndef DEMO_BASE_SIGNALS_H
#define DEMO_BASE_SIGNALS_H

#include <sys/types.h>

/* One slot per owner of a scratch file. */
enum SignalsScratch {
    SIGNALS_EXPORT_VIDEO, /* the encoder's output before its rename */
    SIGNALS_EXPORT_FOLDER, /* the encoder's private folder, emptied first */
    SIGNALS_CAPTURE,      /* a screenshot's or a recorded frame's .part */
    SIGNALS_LIST,         /* the --list file's .part */
    SIGNALS_SCRATCH_SLOTS
};

/* Installs the handlers; early in start-up, before SDL is initialised (SDL
 * then leaves SIGINT and SIGTERM to them). A fault signal that already has a
 * handler (a sanitizer's) keeps it. */
void signals_install(void);

/* The scratch file of `slot` is now `path`, or none when `path` is null. A
 * path too long for the slot is not published. */
void signals_setScratch(int slot, const char *path);

/* Hold every signal back, and let them come again: around making a scratch
 * file and publishing it, so that no stop falls between the two. */
void signals_hold(void);
void signals_release(void);

/* The child to kill on a signal, or none when `pid` is not positive. */
void signals_setChild(pid_t pid);

/* The line the handler writes for `sig`, as installed ("Stopped by signal
 * 15 (Terminated)\n"); an empty string for a signal it does not handle. */
const char *signals_message(int sig);

#endif
