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
FaultPlace dkernel_faultPlace;

/* The line an editor jumps to, before the message that stays the last. */
static void print_place(void) {
    const Section *s = dkernel_faultPlace.section;
    if (!s || !demoSystem.scriptPath)
        return;
    fprintf(stderr, "%s:%d: in [%s], start %g s:\n", demoSystem.scriptPath, s->line,
            sectionFunction[s->type].name, (double)s->start);
}

/* ---------------------------------------------------------------------------
 * Caught faults
 * ------------------------------------------------------------------------- */

struct CaughtFault {
    char message[ERROR_MESSAGE_MAX];
};

static void throw_fault(const char *message) {
    CaughtFault fault;
    snprintf(fault.message, sizeof fault.message, "%s", message);
    throw fault;
}

bool dkernel_try(void (*step)(void *context), void *context, char *message, size_t size) {
    DkernelErrorHook previous = dkernel_errorHook;
    dkernel_errorHook = throw_fault;
    bool ran = true;
    try {
        step(context);
    } catch (const CaughtFault &fault) {
        ran = false;
        if (message && size > 0)
            snprintf(message, size, "%s", fault.message);
    }
    dkernel_errorHook = previous;
    return ran;
}

void dkernel_verror(const char *format, va_list args) {
    char message[ERROR_MESSAGE_MAX];
    vsnprintf(message, sizeof message, format, args);

    if (dkernel_errorHook) {
        dkernel_errorHook(message);
        abort(); /* a hook that returns is a bug in the caller */
    }

    dkernel_closeDemo();
    print_place();
    fputs(message, stderr);
    fflush(stderr);
    exit(-1);
}

void dkernel_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}
