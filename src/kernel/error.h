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

/* Formats the message, shuts the demo down, writes the message unchanged to
 * standard error and exits with status 255. */
[[noreturn]] void dkernel_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The same for wrappers that tidy up first and then hand their arguments
 * on, so that a message is formatted once. */
[[noreturn]] void dkernel_verror(const char *format, va_list args)
    __attribute__((format(printf, 1, 0)));

/* Tests and fuzzers set this to take the message instead of the exit. The
 * hook must not return (it throws or jumps); nothing is shut down. */
typedef void (*DkernelErrorHook)(const char *message);
extern DkernelErrorHook dkernel_errorHook;

#endif
