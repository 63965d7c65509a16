/*
 * error.cpp - the one fatal exit.
 *
 * Every fatal problem, from a bad script line to a missing texture, ends here:
 * the program's shutdown hook closes what was started and names the fault's
 * place, the message goes to standard
 * error on a line of its own, with the control bytes of any user text in it
 * shown as \xHH, and the process exits with status 255.
 */
#include "base/error.h"

#include <stdio.h>
#include <stdlib.h>

#define ERROR_MESSAGE_MAX 1024

DkernelErrorHook dkernel_errorHook;
static bool progressLine;
static DkernelShutdownHook shutdownHook;

void dkernel_setShutdownHook(DkernelShutdownHook hook) {
    shutdownHook = hook;
}

void dkernel_setProgressLine(bool open) {
    progressLine = open;
}

bool dkernel_progressLineOpen(void) {
    return progressLine;
}

void dkernel_endProgressLine(void) {
    if (progressLine)
        fputc('\n', stderr);
    progressLine = false;
}

/* A control byte, or a C1 control as UTF-8 encodes it (two bytes): a
 * terminal would act on either instead of showing it. */
static size_t control_length(const unsigned char *at) {
    if ((*at < 0x20 && *at != '\n') || *at == 0x7F)
        return 1;
    if (at[0] == 0xC2 && at[1] >= 0x80 && at[1] <= 0x9F)
        return 2;
    return 0;
}

char *dkernel_escape(const char *text, char *out, size_t size) {
    if (size == 0)
        return out;
    size_t used = 0;
    for (const unsigned char *at = (const unsigned char *)text; *at;) {
        size_t control = control_length(at);
        if (control == 0) {
            if (used + 1 >= size)
                break;
            out[used++] = (char)*at++;
            continue;
        }
        if (used + 4 * control >= size)
            break;
        for (size_t i = 0; i < control; i++, at++)
            used += (size_t)snprintf(out + used, size - used, "\\x%02X", *at);
    }
    out[used] = '\0';
    return out;
}

/* Formats and escapes a message into `message`, which holds
 * ERROR_MESSAGE_MAX bytes. */
static void format_message(char *message, const char *format, va_list args) {
    char raw[ERROR_MESSAGE_MAX];
    vsnprintf(raw, sizeof raw, format, args);
    dkernel_escape(raw, message, ERROR_MESSAGE_MAX);
}

static void write_message(const char *message) {
    if (progressLine && message[0] != '\n')
        fputc('\n', stderr);
    progressLine = false;
    fputs(message, stderr);
    fflush(stderr);
}

void dkernel_warning(const char *format, ...) {
    char message[ERROR_MESSAGE_MAX];
    va_list args;
    va_start(args, format);
    format_message(message, format, args);
    va_end(args);
    write_message(message);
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
    format_message(message, format, args);

    if (dkernel_errorHook) {
        dkernel_errorHook(message);
        abort(); /* a hook that returns is a bug in the caller */
    }

    if (shutdownHook)
        shutdownHook();
    write_message(message);
    exit(-1);
}

void dkernel_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    dkernel_verror(format, args);
}
