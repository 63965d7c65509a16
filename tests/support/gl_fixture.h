/*
 * gl_fixture.h - a real SDL window and OpenGL context for GL tests.
 *
 * The window opens once per test program and stays open; tests read pixels
 * and state back from it. Fatal errors become DemoFatal exceptions.
 */
#ifndef DEMO_TESTS_GL_FIXTURE_H
#define DEMO_TESTS_GL_FIXTURE_H

#include <gtest/gtest.h>

#define GLTEST_WIDTH 320
#define GLTEST_HEIGHT 240
#define GLTEST_RTT_WIDTH 256
#define GLTEST_RTT_HEIGHT 128

/* Sets the driver record for the test window, without opening it. */
void gltest_configureDriver(void);

/* Opens the window (once) with the driver's initial state. */
void gltest_open(void);

/* Puts back the render state that sections expect and clears GL errors. */
void gltest_resetState(void);

class GlTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

#endif
