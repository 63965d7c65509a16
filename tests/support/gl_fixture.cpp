#include "support/gl_fixture.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "support/fatal.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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
    /* Run where the player runs, in the folder that holds data/: a section
     * type that preloads its own files (quietglass) names them from there. */
    if (chdir(DATA_DIR "/..") != 0)
        ADD_FAILURE() << "cannot enter " << DATA_DIR "/..";
    demoSystem.demo_name = "gl test";
    gltest_configureDriver();
    /* A busy virtual X server now and then refuses a connection: try again
     * before failing every test of the program. */
    for (int attempt = 0;; attempt++) {
        std::string message = fatal_message([] { gldrv_init(demoSystem.demo_name); });
        if (message.empty())
            break;
        bool refused = message.find("Couldn't open X11 display") != std::string::npos ||
                       message.find("OpenGL not available") != std::string::npos;
        if (!refused || attempt == 3)
            throw DemoFatal(message.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        usleep(200000);
    }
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
