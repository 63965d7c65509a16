#include "support/gl_fixture.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "support/fatal.h"

#include <GL/gl.h>
#include <SDL.h>

static bool windowOpen;

void gltest_configureDriver(void) {
    demoSystem.sound = 0;
    gldrv_create();
    glDriver.fullscreen = 0;
    glDriver.width = GLTEST_WIDTH;
    glDriver.height = GLTEST_HEIGHT;
    glDriver.rttWidth = GLTEST_RTT_WIDTH;
    glDriver.rttHeight = GLTEST_RTT_HEIGHT;
    glDriver.stencil = 8;
}

void gltest_open(void) {
    if (windowOpen)
        return;
    demoSystem.demo_name = "gl test";
    gltest_configureDriver();
    FatalAsException hook;
    gldrv_init();
    windowOpen = true;
}

void gltest_resetState(void) {
    gldrv_initState();
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GlTest::SetUp() {
    gltest_open();
    gltest_resetState();
}
