/*
 * Counts texture binds and glBegin batches by defining those two GL functions here. Each one looks
 * up the next definition with dlsym(RTLD_NEXT) once, on its first call, and forwards to it.
 */
#include "support/gl_calls.h"

#include <GL/gl.h>
#include <dlfcn.h>

GlCalls glCalls;

void glcalls_reset(void) {
    glCalls = GlCalls();
}

template <typename F> static F real_gl(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

extern "C" void glBindTexture(GLenum target, GLuint texture) {
    static auto real = real_gl<void (*)(GLenum, GLuint)>("glBindTexture");
    glCalls.binds++;
    real(target, texture);
}

extern "C" void glBegin(GLenum mode) {
    static auto real = real_gl<void (*)(GLenum)>("glBegin");
    glCalls.batches++;
    real(mode);
}
