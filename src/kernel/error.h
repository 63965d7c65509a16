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

/* Tests and fuzzers set this to take the message instead of the exit. The
 * hook must not return (it throws or jumps); nothing is shut down. */
typedef void (*DkernelErrorHook)(const char *message);
extern DkernelErrorHook dkernel_errorHook;

#endif
