/*
 * error.cpp - the one fatal exit.
 *
 * Every fatal problem, from a bad script line to a missing texture, ends here:
 * the demo is shut down as far as it was started, the message goes to standard
 * error exactly as formatted, and the process exits with status 255.
 */
#include "kernel/error.h"

#include "kernel/registry.h"

#include <stdio.h>
#include <stdlib.h>

#define ERROR_MESSAGE_MAX 1024

DkernelErrorHook dkernel_errorHook;

void dkernel_verror(const char *format, va_list args) {
    char message[ERROR_MESSAGE_MAX];
    vsnprintf(message, sizeof message, format, args);

    if (dkernel_errorHook) {
        dkernel_errorHook(message);
        abort(); /* a hook that returns is a bug in the caller */
    }

    dkernel_closeDemo();
    fputs(message, stderr);
    fflush(stderr);
    exit(-1);
}

void dkernel_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}
