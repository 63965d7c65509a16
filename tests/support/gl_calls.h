/*
 * gl_calls.h - counts of a few OpenGL calls made by the code under test.
 *
 * This file's glBindTexture and glBegin take the place of the GL library's
 * for everything the test program links, and forward to the library. Tests
 * read how many texture binds and batches a drawing call issued.
 */
#ifndef DEMO_TESTS_GL_CALLS_H
#define DEMO_TESTS_GL_CALLS_H

struct GlCalls {
    int binds;   /* glBindTexture */
    int batches; /* glBegin */
};

/* The counts since the last glcalls_reset. */
extern GlCalls glCalls;
void glcalls_reset(void);

#endif
