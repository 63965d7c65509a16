/*
 * fatal.h - turns dkernel_error into a C++ exception inside test programs, so
 * that a fatal message can be checked without ending the test run.
 */
#ifndef DEMO_TESTS_FATAL_H
#define DEMO_TESTS_FATAL_H

#include "kernel/demo.h"

#include <stdexcept>
#include <string>

struct DemoFatal : std::runtime_error {
    explicit DemoFatal(const char *message) : std::runtime_error(message) {}
};

inline void fatal_throw(const char *message) {
    throw DemoFatal(message);
}

/* Installs the throwing hook for the lifetime of the object. */
struct FatalAsException {
    DkernelErrorHook previous;
    FatalAsException() : previous(dkernel_errorHook) {
        dkernel_errorHook = fatal_throw;
    }
    ~FatalAsException() {
        dkernel_errorHook = previous;
    }
};

/* Runs `statement` and returns the fatal message, or "" when none came. */
template <typename F> std::string fatal_message(F statement) {
    FatalAsException hook;
    try {
        statement();
    } catch (const DemoFatal &fatal) {
        return fatal.what();
    }
    return "";
}

#endif
