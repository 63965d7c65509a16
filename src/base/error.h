/*
 * error.h - the one fatal exit, on the floor below everything.
 *
 * Every module that can meet a fatal problem includes this header: the
 * resources, the scene, the sound and the kernel stop the demo through it.
 * It knows nothing above it: what the program shuts down, and where it says
 * the fault arose, it registers here at start-up.
 */
#ifndef DEMO_BASE_ERROR_H
#define DEMO_BASE_ERROR_H

#include <stdarg.h>
#include <stddef.h>

/* Formats the message, runs the shutdown hook, writes it to standard error and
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

/* Standard error ends, or no longer ends, in a line that is updated in place
 * (the export's progress): the next message then begins on a line of its own. */
void dkernel_setProgressLine(bool open);
bool dkernel_progressLineOpen(void);

/* `text` with control bytes (but the line feed) as \xHH into `out`, cut to
 * fit `size`; returns `out`. */
char *dkernel_escape(const char *text, char *out, size_t size);

/* What the program does before a fatal message is written: shut down what
 * it started and say where the fault arose. Set once at start-up; until then
 * a fatal error only writes its message and exits. */
typedef void (*DkernelShutdownHook)(void);
void dkernel_setShutdownHook(DkernelShutdownHook hook);

/* Ends a progress line, if one is open, so that what follows starts a line
 * of its own. */
void dkernel_endProgressLine(void);

/* Runs step(context) with faults caught: true when it ran through; otherwise
 * the fault's message goes to `message` (when not null) and it returns
 * false. What the step had half built stays as it was. */
bool dkernel_try(void (*step)(void *context), void *context, char *message, size_t size);

/* Tests and fuzzers set this to take the message instead of the exit. The
 * hook must not return (it throws or jumps); nothing is shut down. */
typedef void (*DkernelErrorHook)(const char *message);
extern DkernelErrorHook dkernel_errorHook;

#endif
