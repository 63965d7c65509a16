/*
 * watch.h - the files a demo is made of, watched for changes (--watch).
 *
 * Editors save in place or by writing a new file and renaming it over the
 * old one; the rename makes a new file that a watch on the file itself
 * would never see. So the folders are watched, with inotify, and their
 * events are matched against the names of the files.
 */
#ifndef DEMO_KERNEL_WATCH_H
#define DEMO_KERNEL_WATCH_H

/* Watches `paths` (replacing what was watched), read from a list file of
 * one path a line; the script path is always among them. False when inotify
 * cannot be used. */
bool watch_files(const char *listPath, const char *scriptPath);

/* Takes the pending events; true once a watched file changed and then
 * nothing more changed for 0.3 s (a burst of saves gives one answer). */
bool watch_settled(void);

#endif
