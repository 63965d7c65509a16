/*
 * check.h - the check before the show (--check), and the list of the files a
 * run reads.
 *
 * The check reads the script, loads every section whatever the played range,
 * and runs each type's render-time checks over the section's whole life,
 * drawing nothing and opening no audio device. Each fault is one line that
 * editors jump to, `SCRIPT:LINE: message`, with the message a play would
 * print. The reload key and --watch run it in a separate process first.
 */
#ifndef DEMO_KERNEL_CHECK_H
#define DEMO_KERNEL_CHECK_H

/* Runs the check of demoSystem.scriptPath; returns the exit status: 0 and
 * "SCRIPT: N sections, no fault" on standard output, or 255 after one line
 * per fault on standard error (the first fault of each section, every fault
 * of the script itself). With a list path, the files read go there, one a
 * line, faults or not. */
int dkernel_check(const char *listPath);

#endif
