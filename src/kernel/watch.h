/*
 * watch.h - the files a demo is made of, watched for changes (--watch).
 *
 * Editors save in place or by writing a new file and renaming it over the
 * old one; the rename makes a new file that a watch on the file itself
 * would never see. So the folders are watched, with inotify, and their
 * events are matched against the names of the files. A folder's watch, once
 * made, stays for the whole run: events queued on it are never dropped by a
 * change of the list.
 */
#ifndef DEMO_KERNEL_WATCH_H
#define DEMO_KERNEL_WATCH_H

#include <stdint.h>

#include <string>
#include <vector>

/* Watches exactly `paths` (relative ones to the working directory; repeats
 * and spellings of the same folder are fine) from now on. What happened to
 * the files watched so far is taken first, so a change made just before
 * the call is still answered by watch_changed. False (errno set) when
 * inotify cannot be used. */
bool watch_setFiles(const std::vector<std::string> &paths);

/* Takes the pending events; true once per change of a watched file: at once
 * for a complete save (a rename onto the name, or a file deleted, created
 * again and closed), and after 0.3 s without events for writes in place, so
 * that a burst of writes gives one answer. */
bool watch_changed(void);

/* The clock of the quiet time, in milliseconds (SDL's ticks); tests set
 * their own. */
extern uint32_t (*watch_ticks)(void);

#endif
