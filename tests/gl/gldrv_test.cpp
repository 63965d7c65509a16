/*
 * gldrv_test.cpp - the OpenGL driver in a real window: the render state it
 * sets, the frame's path from the render area to the letterboxed picture, the
 * blending and alpha-test codes, the extension lookup and the unit squares.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "support/fatal.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <SDL.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace gldrv_test {

namespace {

class GlDriverTest : public GlTest {};

/* Puts the driver's settings, picture size and frame texture back after a
 * test that changed them. */
struct DriverRestore {
    GlDriver saved = glDriver;
    ~DriverRestore() {
        glDriver = saved;
        gldrv_initRTT();
    }
};

const Rgb black = {0, 0, 0};
const Rgb red = {255, 0, 0};
const Rgb blue = {0, 0, 255};

void expect_viewport(GLint x, GLint y, GLint width, GLint height) {
    // Starting every field at -1 means a query that writes nothing cannot pass for an expected 0
    // or a real size.
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], x);
    EXPECT_EQ(viewport[1], y);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

// Compares all sixteen floats in OpenGL's column-major order and names the index of any mismatch,
// so a wrong translation shows up as elements 12 to 14.
void expect_matrix(GLenum which, const float (&expected)[16]) {
    float m[16];
    glGetFloatv(which, m);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << "element " << i;
}

// Used for both matrices after gldrv_initState and for the modelview after gldrv_endRender.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
/* glOrtho(0, 1, 0, 1, -1, 1), column-major */
const float unitOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

/* Leaves matrices and modes as a careless section might. */
void disturb_matrices() {
    // Leaves the projection matrix as the current mode, so a test also sees whether the driver
    // switches the mode back to GL_MODELVIEW.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3.0f, 4.0f, 5.0f);
    glMatrixMode(GL_PROJECTION);
    glScalef(2.0f, 3.0f, 4.0f);
}

} // namespace

/* ---------------------------------------------------------------------------
 * Window and render area sizes
 * ------------------------------------------------------------------------- */

/* Checked before SDL is asked for anything, so the test window stays. */
TEST_F(GlDriverTest, SizesThatCannotWorkStopBeforeTheWindowOpens) {
    // Each case starts from the saved settings again, so only the four sizes differ from the
    // fixture's and no case inherits the one before.
    DriverRestore restore;
    struct Case {
        int width, height, rttWidth, rttHeight;
        const char *message;
    };
    const Case cases[] = {
        {320, 240, 321, 128, "Render area 321x128 does not fit in the 320x240 window"},
        {320, 240, 256, 241, "Render area 256x241 does not fit in the 320x240 window"},
        {640, 480, 512, 512, "Render area 512x512 does not fit in the 640x480 window"},
        {320, 240, 0, 128, "Render area 0x128 does not fit in the 320x240 window"},
        {320, 240, 256, -4, "Render area 256x-4 does not fit in the 320x240 window"},
        {0, 0, 256, 128, "Render area 256x128 does not fit in the 0x0 window"},
        /* beyond the largest viewport */
        {65536, 240, 256, 128, "Window 65536x240 is larger than 16384 pixels a side"},
        {320, 16385, 256, 128, "Window 320x16385 is larger than 16384 pixels a side"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        glDriver = restore.saved;
        glDriver.width = c.width;
        glDriver.height = c.height;
        glDriver.rttWidth = c.rttWidth;
        glDriver.rttHeight = c.rttHeight;
        // The lambda captures nothing because gldrv_init reads only globals. An empty message
        // means the call returned without a stop, as the cases in the next test expect.
        EXPECT_EQ(fatal_message([] { gldrv_init(demoSystem.demo_name); }), c.message);
    }
}

/* The same window again, with a render area as large as it: the video mode
 * is set once more at the same size, which keeps the context. */
TEST_F(GlDriverTest, RenderAreaAsLargeAsTheWindowFits) {
    DriverRestore restore;
    glDriver.rttWidth = GLTEST_WIDTH;
    glDriver.rttHeight = GLTEST_HEIGHT;
    // Setting the mode again at the same size must leave the context usable, which the glGetError
    // check after it shows.
    EXPECT_EQ(fatal_message([] { gldrv_init(demoSystem.demo_name); }), "");
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* ---------------------------------------------------------------------------
 * Initial render state
 * ------------------------------------------------------------------------- */

TEST_F(GlDriverTest, InitStatePutsBackWhatSectionsExpect) {
    // Every state set here differs from the one gldrv_initState must leave, so each check below
    // can only pass if the driver reset it.
    glViewport(1, 2, 3, 4);
    disturb_matrices();
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_CULL_FACE);

    gldrv_initState();

    expect_viewport(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT);
    expect_matrix(GL_PROJECTION_MATRIX, identity);
    expect_matrix(GL_MODELVIEW_MATRIX, identity);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Clear colour components are clamped to 0..1, so a sum of zero proves all four are zero.
    // Untouched -1 values would sum to -4.
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    // The depth test is on with GL_LEQUAL, so a later surface at an equal depth replaces an
    // earlier one.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);
    GLint shade = 0, depthFunc = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* ---------------------------------------------------------------------------
 * Picture size and letterbox
 * ------------------------------------------------------------------------- */

TEST_F(GlDriverTest, PictureIsAsWideAsTheWindowAndCentredVertically) {
    // Worked: 800 wide at 16:9 gives 800 / (16/9) = 450 rows and y = (600 - 450) / 2 = 75. At 4:3,
    // 1280 wide gives 960 rows, taller than 720, so y = (720 - 960) / 2 = -120.
    struct Case {
        int width, height, panoramic;
        float aspect;
        GLint y, viewPortHeight;
    };
    const Case cases[] = {
        {800, 600, 1, 16.0f / 9.0f, 75, 450},
        {800, 600, 0, 4.0f / 3.0f, 0, 600},
        {1024, 768, 1, 16.0f / 9.0f, 96, 576},
        {1280, 720, 0, 4.0f / 3.0f, -120, 960}, /* taller than the window: cut */
        {800, 601, 1, 16.0f / 9.0f, 75, 450},   /* 75.5 truncated */
        {1280, 721, 0, 4.0f / 3.0f, -119, 960}, /* -119.5 truncated toward zero */
        {GLTEST_WIDTH, GLTEST_HEIGHT, 1, 16.0f / 9.0f, 30, 180},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " panoramic " << c.panoramic);
        DriverRestore restore;
        glDriver.width = c.width;
        glDriver.height = c.height;
        glDriver.panoramic = c.panoramic;
        gldrv_initRTT();
        // Exact equality holds because the aspect is one of two fixed quotients chosen by the
        // panoramic flag, not a value measured from the window.
        EXPECT_EQ(glDriver.aspect, c.aspect);
        EXPECT_EQ(gldrv_viewPortHeight(), c.viewPortHeight);

        gldrv_initRender();
        // The letterbox viewport is only in place after gldrv_endRender. gldrv_initRender selects
        // the render area instead, as the test of it below shows.
        gldrv_endRender();
        expect_viewport(0, c.y, c.width, c.viewPortHeight);
    }
}

/* ---------------------------------------------------------------------------
 * Frame path
 * ------------------------------------------------------------------------- */

/* Fills the render area blue with a red lower-left quarter, nearer than the
 * middle of the depth range as a close 3D object would be. */
static void draw_test_frame() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    // With glOrtho near -1 and far 1, normalised z is -0.6 and window depth is (-0.6 + 1) / 2 =
    // 0.2. That is nearer than a cleared depth of 1.
    const float z = 0.6f; /* depth 0.2 */
    glBegin(GL_QUADS);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f(1.0f, 0.0f, z);
    glVertex3f(1.0f, 1.0f, z);
    glVertex3f(0.0f, 1.0f, z);
    // The red quarter has the same depth as the blue quad. With the depth test on, it shows only
    // because the comparison also passes on equal depths.
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f(0.5f, 0.0f, z);
    glVertex3f(0.5f, 0.5f, z);
    glVertex3f(0.0f, 0.5f, z);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glColor3f(0.0f, 1.0f, 0.0f); /* the frame square must not be tinted */
}

TEST_F(GlDriverTest, FrameIsShownStretchedBetweenBlackBands) {
    /* 320x240 window, 16:9: the picture covers rows 30 to 209. */
    struct Sample {
        int x, y;
        Rgb colour;
    };
    const Sample samples[] = {
        {160, 15, black}, {5, 0, black},    {315, 29, black}, {160, 225, black}, {5, 210, black},
        {40, 60, red},    {150, 110, red},  {5, 35, red},     {170, 60, blue},   {40, 130, blue},
        {170, 130, blue}, {280, 200, blue}, {315, 205, blue},
    };
    // A second, smaller render area checks that the stretch to the picture does not depend on the
    // area's size.
    const int areas[][2] = {{GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT}, {200, 100}};
    for (const auto &area : areas) {
        SCOPED_TRACE(::testing::Message() << "render area " << area[0] << "x" << area[1]);
        DriverRestore restore;
        glDriver.rttWidth = area[0];
        glDriver.rttHeight = area[1];
        gldrv_initRTT();

        gldrv_initRender();
        draw_test_frame();
        gldrv_endRender();
        Frame window = read_frame();
        for (const Sample &s : samples)
            EXPECT_TRUE(near_colour(window.atGl(s.x, s.y), s.colour))
                << "at " << s.x << ", " << s.y;

        /* The first and last rows of the picture touch the bands. */
        EXPECT_GT(window.atGl(40, 30).r, 128);
        EXPECT_GT(window.atGl(280, 209).b, 128);

        /* The sections' depth state and depths survive the copy. */
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        // The window point 40, 40 lies inside the render area's red quarter, where the section
        // left depth 0.2 from z = 0.6.
        float depth = 0.0f;
        glReadPixels(40, 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.2f, 0.01f);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

// After gldrv_endRender the projection maps 0..1 onto the viewport, with both matrices reset
// whatever a section left in them.
TEST_F(GlDriverTest, EndRenderLeavesTheUnitSquareProjection) {
    gldrv_initRender();
    disturb_matrices();
    gldrv_endRender();
    expect_matrix(GL_PROJECTION_MATRIX, unitOrtho);
    expect_matrix(GL_MODELVIEW_MATRIX, identity);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// gldrv_endRender must not turn depth testing back on behind a section that switched it off.
TEST_F(GlDriverTest, EndRenderKeepsADisabledDepthTestOff) {
    gldrv_initRender();
    glDisable(GL_DEPTH_TEST);
    gldrv_endRender();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GlDriverTest, InitRenderSelectsAndClearsTheRenderArea) {
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    // At least 8 stencil bits are needed: without them both cases would read 0, and the kept value
    // 7 could not be told apart.
    ASSERT_GE(stencilBits, 8);

    struct Case {
        int stencil;
        unsigned char expected;
    };
    // With the driver's stencil at 8 the buffer is cleared to 0. At 0 the 7 written below stays,
    // so the stencil is cleared only when asked for.
    const Case cases[] = {{8, 0}, {0, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "stencil " << c.stencil);
        DriverRestore restore;
        glDriver.stencil = c.stencil;
        glViewport(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClearDepth(0.25);
        glClearStencil(7);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The clear values go back to black, 1 and 0 after the fill. The pixels read after
        // gldrv_initRender then show which buffers it cleared.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
        glClearStencil(0);

        gldrv_initRender();

        expect_viewport(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT);
        Frame window = read_frame();
        EXPECT_TRUE(near_colour(window.atGl(10, 10), black, 0));
        float depth = 0.0f;
        glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_EQ(depth, 1.0f);
        unsigned char stencil = 99;
        glReadPixels(10, 10, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        EXPECT_EQ(stencil, c.expected);
    }
}

/* ---------------------------------------------------------------------------
 * Blending codes
 * ------------------------------------------------------------------------- */

namespace {

struct BlendFunc {
    GLint src, dst;
};

// Reads the factors the context holds now, so each check sees the effect of the last
// gldrv_SetBlendingMode call.
BlendFunc blend_func() {
    BlendFunc f = {0, 0};
    glGetIntegerv(GL_BLEND_SRC, &f.src);
    glGetIntegerv(GL_BLEND_DST, &f.dst);
    return f;
}

// The index is the blending code, from 1 to 12. Entry 0 only fills the slot of code 0, which the
// driver rejects.
const GLenum blendTable[13] = {
    0,
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
};

} // namespace

TEST_F(GlDriverTest, BlendingCodesMapToFactorsOnBothSides) {
    for (int code = 1; code <= 12; code++) {
        // Fraction 0.9 checks that the code is truncated: 3.9 must give code 3's factor, not code
        // 4's.
        for (float fraction : {0.0f, 0.9f}) {
            SCOPED_TRACE(::testing::Message() << "code " << code + fraction);
            glDisable(GL_BLEND);
            // Destination code 2 is GL_ONE. In the second half, source code 1 (GL_ZERO) fixes the
            // other side, so each half tests one side alone.
            gldrv_SetBlendingMode((float)code + fraction, 2.0f);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_EQ(blend_func().src, (GLint)blendTable[code]);
            EXPECT_EQ(blend_func().dst, GL_ONE);

            glDisable(GL_BLEND);
            gldrv_SetBlendingMode(1.0f, (float)code + fraction);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_EQ(blend_func().src, GL_ZERO);
            EXPECT_EQ(blend_func().dst, (GLint)blendTable[code]);
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlDriverTest, BlendingSourceMinusOneChangesNothing) {
    // Even out-of-range and NaN destinations produce no stop when the source is -1. The
    // destination is never looked at.
    const float destinations[] = {9.0f, -1.0f, 0.0f, 13.0f, NAN};
    for (float destination : destinations) {
        SCOPED_TRACE(::testing::Message() << "destination " << destination);
        glBlendFunc(GL_DST_COLOR, GL_SRC_ALPHA);
        glDisable(GL_BLEND);
        EXPECT_EQ(fatal_message([&] { gldrv_SetBlendingMode(-1.0f, destination); }), "");
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(blend_func().src, GL_DST_COLOR);
        EXPECT_EQ(blend_func().dst, GL_SRC_ALPHA);
    }
}

TEST_F(GlDriverTest, BlendingCodesOutsideTheTableStop) {
    struct Case {
        float source, destination;
        const char *message;
    };
    // Codes are truncated toward zero before the check: 0.99 and -0.5 become 0, and -1.5 becomes
    // -1. NaN and large values end at the int limits shown. The source is checked first, so 13
    // with 99 names the source.
    const Case cases[] = {
        {0.0f, 2.0f, "Invalid Source Blending Mode: 0"},
        {13.0f, 2.0f, "Invalid Source Blending Mode: 13"},
        {0.99f, 2.0f, "Invalid Source Blending Mode: 0"},
        {-0.5f, 2.0f, "Invalid Source Blending Mode: 0"},
        {-1.5f, 2.0f, "Invalid Source Blending Mode: -1"},
        {13.0f, 99.0f, "Invalid Source Blending Mode: 13"},
        {NAN, 2.0f, "Invalid Source Blending Mode: -2147483648"},
        {1e10f, 2.0f, "Invalid Source Blending Mode: 2147483647"},
        {-1e10f, 2.0f, "Invalid Source Blending Mode: -2147483648"},
        {INFINITY, 2.0f, "Invalid Source Blending Mode: 2147483647"},
        {2.0f, -1.0f, "Invalid Destination Blending Mode: -1"},
        {2.0f, 0.0f, "Invalid Destination Blending Mode: 0"},
        {2.0f, 13.0f, "Invalid Destination Blending Mode: 13"},
        {2.0f, NAN, "Invalid Destination Blending Mode: -2147483648"},
        {2.0f, 3e9f, "Invalid Destination Blending Mode: 2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        glDisable(GL_BLEND);
        EXPECT_EQ(fatal_message([&] { gldrv_SetBlendingMode(c.source, c.destination); }),
                  c.message);
        // A rejected code must leave blending off; no half-applied state remains.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

/* ---------------------------------------------------------------------------
 * Alpha-test codes
 * ------------------------------------------------------------------------- */

TEST_F(GlDriverTest, AlphaCodesMapToComparisons) {
    // The index is the comparison code, from 1 to 7. Entry 0 stands for the rejected code 0.
    const GLenum table[8] = {0,         GL_NEVER,   GL_LESS,     GL_EQUAL,
                             GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_ALWAYS};
    for (int code = 1; code <= 7; code++) {
        SCOPED_TRACE(::testing::Message() << "code " << code);
        glDisable(GL_ALPHA_TEST);
        // Adding 0.5 checks truncation of the code. The reference 0.25 must reach the context
        // unchanged.
        gldrv_SetAlphaMode((float)code + 0.5f, 0.25f);
        EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
        GLint function = 0;
        float reference = -1.0f;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        EXPECT_EQ(function, (GLint)table[code]);
        EXPECT_FLOAT_EQ(reference, 0.25f);
    }
}

TEST_F(GlDriverTest, AlphaReferenceLimitsAreInclusive) {
    // All of these pass, including -0.001 and 1.001 just outside 0..1. The next test shows -0.01
    // and 1.0011 stopping, which bounds the accepted margin.
    const float references[] = {-0.001f, 0.0f, 1.0f, 1.0005f, 1.001f};
    for (float reference : references) {
        SCOPED_TRACE(::testing::Message() << "reference " << reference);
        glDisable(GL_ALPHA_TEST);
        EXPECT_EQ(fatal_message([&] { gldrv_SetAlphaMode(5.0f, reference); }), "");
        EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    }
}

TEST_F(GlDriverTest, AlphaCodesAndReferencesOutsideTheLimitsStop) {
    struct Case {
        float comparison, reference;
        const char *message;
    };
    // The message prints the reference in printf's %f form with six decimals, and infinity as inf.
    const Case cases[] = {
        {0.0f, 0.5f, "Invalid Alpha Mode: 0"},
        {8.0f, 0.5f, "Invalid Alpha Mode: 8"},
        {-3.0f, 0.5f, "Invalid Alpha Mode: -3"},
        {NAN, 0.5f, "Invalid Alpha Mode: -2147483648"},
        {8.0f, 5.0f, "Invalid Alpha Mode: 8"}, /* the code is checked first */
        {5.0f, 1.01f, "Invalid Alpha Value: 1.010000"},
        {5.0f, 1.0011f, "Invalid Alpha Value: 1.001100"},
        {5.0f, -0.01f, "Invalid Alpha Value: -0.010000"},
        {5.0f, INFINITY, "Invalid Alpha Value: inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        glDisable(GL_ALPHA_TEST);
        EXPECT_EQ(fatal_message([&] { gldrv_SetAlphaMode(c.comparison, c.reference); }), c.message);
        EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    }

    /* glibc prints NaN as "nan" or "-nan" by its sign bit. */
    std::string nan = fatal_message([] { gldrv_SetAlphaMode(5.0f, NAN); });
    EXPECT_TRUE(nan == "Invalid Alpha Value: nan" || nan == "Invalid Alpha Value: -nan") << nan;
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

/* ---------------------------------------------------------------------------
 * Extensions
 * ------------------------------------------------------------------------- */

TEST_F(GlDriverTest, CheckExtIsAPlainSubstringSearch) {
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    ASSERT_NE(extensions, nullptr);
    std::string all = extensions;
    std::string::size_type space = all.find(' ');
    ASSERT_NE(space, std::string::npos);
    // The first name must be longer than 6 characters, so that cutting 3 characters still leaves a
    // real prefix. The 7-character window below also needs 3 characters on each side of the space.
    ASSERT_GT(space, 6u);
    std::string first = all.substr(0, space);

    EXPECT_EQ(gldrv_checkEXT(first.c_str()), 1);
    EXPECT_EQ(gldrv_checkEXT(first.substr(0, first.size() - 3).c_str()), 1); /* a prefix */
    // Takes the last 3 characters of the first name, the space and the first 3 of the next. It can
    // only be found by a search that ignores name boundaries.
    EXPECT_EQ(gldrv_checkEXT(all.substr(space - 3, 7).c_str()), 1);          /* across names */
    EXPECT_EQ(gldrv_checkEXT("GL_DEMO_made_up_extension"), 0);
    EXPECT_EQ(gldrv_checkEXT(nullptr), 0);
}

/* ---------------------------------------------------------------------------
 * Unit squares
 * ------------------------------------------------------------------------- */

TEST_F(GlDriverTest, UnitSquaresCoverExactlyTheViewport) {
    // Both squares must fill the 64x32 viewport at 10, 20 exactly: 2048 lit pixels inside it and
    // none outside.
    void (*const squares[])(void) = {gldrv_quad, gldrv_texquad};
    for (void (*square)(void) : squares) {
        SCOPED_TRACE(square == gldrv_quad ? "gldrv_quad" : "gldrv_texquad");
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glViewport(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(10, 20, 64, 32);
        glDisable(GL_TEXTURE_2D);
        // Texturing is off and the colour is red, so gldrv_texquad is judged only by its coverage,
        // not by any bound texture.
        glColor3f(1.0f, 0.0f, 0.0f);
        square();
        glEnable(GL_TEXTURE_2D);

        Frame window = read_frame();
        int inside = 0, outside = 0;
        for (int y = 0; y < GLTEST_HEIGHT; y++)
            for (int x = 0; x < GLTEST_WIDTH; x++) {
                bool in = x >= 10 && x < 74 && y >= 20 && y < 52;
                bool lit = window.atGl(x, y).r > 128;
                inside += in && lit;
                outside += !in && lit;
            }
        EXPECT_EQ(inside, 64 * 32);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(GlDriverTest, TexquadTexturesEachCornerWithItsPosition) {
    glViewport(0, 0, 64, 32);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    /* Feedback gives each vertex as window x, y, z and texture s, t, r, q. */
    std::vector<float> feedback(256);
    // GL_3D_COLOR_TEXTURE gives 3 window coordinates, 4 colour and 4 texture values for each
    // vertex. That makes 11 floats, so s sits at index 7.
    glFeedbackBuffer((GLsizei)feedback.size(), GL_3D_COLOR_TEXTURE, feedback.data());
    glRenderMode(GL_FEEDBACK);
    gldrv_texquad();
    int count = glRenderMode(GL_RENDER);

    const int vertexSize = 3 + 4 + 4;
    // Each triangle is a token, a vertex count and 3 vertices: 2 + 33 = 35 floats, or 70 for two.
    ASSERT_EQ(count, 2 * (2 + 3 * vertexSize)); /* two triangles */
    for (int triangle = 0; triangle < 2; triangle++) {
        const float *item = &feedback[(size_t)triangle * (2 + 3 * vertexSize)];
        EXPECT_EQ(item[0], (float)GL_POLYGON_TOKEN);
        EXPECT_EQ(item[1], 3.0f);
        for (int v = 0; v < 3; v++) {
            const float *vertex = item + 2 + v * vertexSize;
            float s = vertex[7], t = vertex[8];
            EXPECT_TRUE(s == 0.0f || s == 1.0f);
            EXPECT_TRUE(t == 0.0f || t == 1.0f);
            EXPECT_FLOAT_EQ(vertex[0], s * 64.0f);
            EXPECT_FLOAT_EQ(vertex[1], t * 32.0f);
            // z = 0 under the ortho projection from -1 to 1 lands at window depth 0.5.
            EXPECT_FLOAT_EQ(vertex[2], 0.5f);
        }
    }
}

/* ---------------------------------------------------------------------------
 * Window depth (in a fresh process: the fixture's window stays untouched)
 * ------------------------------------------------------------------------- */

static void open_window_with_depth_8() {
    // Exit code 2 marks an SDL failure, apart from 1, which means the depth check failed.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0)
        exit(2);
    // The desktop depth is read before gldrv_init sets the mode, so it cannot reflect the window
    // the driver opens.
    int desktop = SDL_GetVideoInfo()->vfmt->BitsPerPixel;
    demoSystem.demo_name = "depth";
    gltest_configureDriver();
    glDriver.bpp = 8;
    gldrv_init(demoSystem.demo_name);
    fprintf(stderr, "bpp %d desktop %d\n", glDriver.bpp, desktop);
    // Success needs the requested depth 8 to be replaced by the desktop's. A desktop of 8 bits is
    // rejected because it could not show that replacement.
    exit(glDriver.bpp == desktop && desktop != 8 ? 0 : 1);
}

TEST(GlDriverWindow, WindowedModeTakesTheDesktopDepth) {
    // The threadsafe style runs the death test in a freshly started process, so its SDL_Init and
    // window leave the fixture's context alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The regex matches the line printed to stderr before the exit, confirming the child reached
    // gldrv_init's return.
    EXPECT_EXIT(open_window_with_depth_8(), ::testing::ExitedWithCode(0), "bpp [0-9]+ desktop");
}

}  // namespace gldrv_test
