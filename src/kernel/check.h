/*
 * check.h - the check before the show (--check), and the list of the files a
 * run reads.
 *
 * The check reads the script, loads every section whatever the played range,
 * and runs each type's render-time checks over the section's whole life,
 * drawing nothing and opening no audio device; then it loads the debug font
 * as the start-up does. Each fault is one line that editors jump to,
 * `SCRIPT:LINE: message`, with the message a play would print (and a
 * suggestion for a misspelt name); a value that does not convert is
 * `SCRIPT:LINE: warning: message`. The reload key and --watch run it in a
 * separate process first.
 */
#ifndef DEMO_KERNEL_CHECK_H
#define DEMO_KERNEL_CHECK_H

/* Runs the check of demoSystem.scriptPath; returns the exit status: 0 and
 * "SCRIPT: N sections, no fault" on standard output (after the warnings, if
 * any, on standard error), or 255 after one line per fault on standard
 * error, in line order, those without a line first: every fault of the
 * script itself, and the first fault of each section whose block has none.
 * With a list path, the files read go there, one a line, faults or not. */
int dkernel_check(const char *listPath);

#endif
