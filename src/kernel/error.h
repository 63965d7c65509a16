/*
 * error.h - the one fatal exit, at the bottom of the include graph.
 *
 * Every module that can meet a fatal problem includes this header and
 * nothing else of the kernel: resources, scene and sound stop the demo
 * through it without knowing the demo's records.
 */
#ifndef DEMO_KERNEL_ERROR_H
#define DEMO_KERNEL_ERROR_H

#include <stdarg.h>
#include <stddef.h>

struct Section;

/* Formats the message, shuts the demo down, writes it to standard error and
 * exits with status 255. Messages carry user text (names, script lines), so
 * control bytes but the line feed show as \xHH. */
[[noreturn]] void dkernel_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The same for wrappers that tidy up first and then hand their arguments
 * on, so that a message is formatted once. */
[[noreturn]] void dkernel_verror(const char *format, va_list args)
    __attribute__((format(printf, 1, 0)));

/* A message on standard error that the demo goes on after, written as
 * dkernel_error writes its message. */
void dkernel_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* True while standard error ends in a line that is updated in place (the
 * export's progress): the next message begins on a line of its own. */
extern bool dkernel_progressLine;

/* `text` with control bytes (but the line feed) as \xHH into `out`, cut to
 * fit `size`; returns `out`. */
char *dkernel_escape(const char *text, char *out, size_t size);

/* Where a fault arises, for the author: the section whose callback runs
 * (the scheduler sets it around every callback), else a line of the script
 * (the reader and the script-level checks set it), else nothing. A play
 * stopped in a section says which one before the message. */
struct FaultPlace {
    const Section *section;
    int line;
};
extern FaultPlace dkernel_faultPlace;

/* Runs step(context) with faults caught: true when it ran through; otherwise
 * the fault's message goes to `message` (when not null) and it returns
 * false. What the step had half built stays as it was. */
bool dkernel_try(void (*step)(void *context), void *context, char *message, size_t size);

/* Tests and fuzzers set this to take the message instead of the exit. The
 * hook must not return (it throws or jumps); nothing is shut down. */
typedef void (*DkernelErrorHook)(const char *message);
extern DkernelErrorHook dkernel_errorHook;

#endif
