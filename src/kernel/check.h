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
 * `SCRIPT:LINE: warning: message`, and so, with a beat grid, is a section's
 * start or end that lies within 60 ms of a beat but not on it (1 ms). A
 * reload gathers its faults in the same list and form.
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

#include <string>
#include <vector>

struct ScriptFault;
struct Section;

/* The faults of one check or reload, kept until check_takeFaults. */
void check_beginFaults(void);
/* A ScriptFaultSink for dkernel_readScript: keeps the reader's faults and
 * notes the sections whose blocks hold one. */
void check_takeScriptFault(void *context, const ScriptFault *fault);
/* A fault on `line` (0: the script as a whole). */
void check_report(int line, const char *message);
/* The loading steps of one section as start-up takes them, each caught and
 * reported on the section's line: its splines; its type's preload (once a
 * run; `loading`, the loading screen or NULL, is served meanwhile, as at
 * start-up); its load with the wait for what the load left running (the
 * music's decode); its type's render-time checks (none: true). True when
 * the step ran through. */
bool check_loadSplines(Section *section);
bool check_preload(Section *first, Section *loading);
bool check_load(Section *section);
bool check_renderChecks(Section *section);
/* True when the section's block holds a fault of the script. */
bool check_blockFaulty(const Section *section);
/* How many faults kept so far are not warnings. */
int check_faultCount(void);
/* The faults in line order (those of the whole script first), each in the
 * compilers' form with the script's escaped path; `faults` gets how many are
 * not warnings. The list is empty afterwards. */
std::vector<std::string> check_takeFaults(int *faults);

#endif
