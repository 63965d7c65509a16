/*
 * camera_section_test.cpp - the camera section in a real OpenGL context: its
 * default view, the camera spline's channels, the free camera when there is
 * no single spline, the frame camera it publishes, and the inputs it refuses.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "kernel/registry.h"
#include "resources/spline.h"
#include "scene/camera.h"
#include "sections/sections.h"
#include "support/fatal.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace camera_section_test {

namespace {

/* gluPerspective's matrix, column-major. */
Gl perspective(float fov, float aspect, float znear, float zfar) {
    float f = (float)(1.0 / tan(fov * M_PI / 360.0));
    return {{f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zfar + znear) / (znear - zfar), -1, 0, 0,
             2 * zfar * znear / (znear - zfar), 0}};
}

Gl translation(float x, float y, float z) {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
}

/* A camera section record as the script reader and the kernel leave it. */
class CameraSectionTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        saved = demoSystem;
        savedDriver = glDriver;
        demoSystem.debug = 0;
        demoSystem.frameTime = 0.1f;
        section = std::make_unique<Section>();
        section->type = getSectionByName("genCamera");
    }
    void TearDown() override {
        for (int i = 0; i < section->splineCount; i++) {
            motion_free(section->splines[i]);
            free(section->splineFiles[i]);
        }
        if (section->privateData)
            camera_free(camera());
        free(section->privateData);
        demoSystem = saved;
        glDriver = savedDriver;
        gltest_resetState();
    }

    /* Adds a spline read from `text`, its keys spread over `duration`. */
    void add_spline(const char *name, const std::string &text, float duration) {
        FILE *file = fmemopen((void *)text.data(), text.size(), "r");
        ASSERT_NE(file, nullptr);
        Motion *motion = motion_read(file, name);
        motion->duration = duration;
        for (int j = 0; j < motion->keyCount; j++)
            motion->keys[j].time =
                motion->keyCount > 1 ? duration / (float)(motion->keyCount - 1) * (float)j : 0;
        int i = section->splineCount++;
        section->splineFiles[i] = strdup(name);
        section->splineDurations[i] = duration;
        section->splines[i] = motion;
    }

    void load() {
        mySection = section.get();
        sectionFunction[section->type].load();
    }
    void render(float localTime) {
        section->localTime = localTime;
        mySection = section.get();
        sectionFunction[section->type].render();
    }
    /* The section's camera, through the record that load made. */
    Camera *camera() {
        return *(Camera **)section->privateData;
    }

    std::unique_ptr<Section> section;
    DemoSystem saved;
    GlDriver savedDriver;
    KitStillMouse mouse;
};

const char *oneKey = "0 0 10  0 0 0  0 0 0  60 0.1 500\n";

TEST_F(CameraSectionTest, WithoutSplineTheDefaultViewIsLoadedAndPublished) {
    load();
    demoSystem.camera = nullptr;
    render(0.5f);
    Camera *c = camera();
    EXPECT_EQ(demoSystem.camera, c);
    EXPECT_NE(c->type, 0);
    EXPECT_EQ(c->location.z, 5.0f);
    EXPECT_EQ(c->target.z, -100.0f);
    EXPECT_EQ(c->roll, 0.0f);
    EXPECT_EQ(c->fov, 90.0f);
    EXPECT_EQ(c->aspect, glDriver.aspect);
    EXPECT_EQ(c->znear, 0.1f);
    EXPECT_EQ(c->zfar, 1000.0f);
    EXPECT_TRUE(
        near_gl(gl_read(GL_PROJECTION_MATRIX), perspective(90, glDriver.aspect, 0.1f, 1000)));
    EXPECT_TRUE(near_gl(gl_read(GL_MODELVIEW_MATRIX), translation(0, 0, -5)));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CameraSectionTest, SingleKeySplineHoldsTheViewForTheWholeSection) {
    add_spline("one.spl", oneKey, 8);
    load();
    glDriver.aspect = 4.0f / 3.0f; /* read again every frame */
    for (float t : {0.0f, 3.7f, 8.0f}) {
        SCOPED_TRACE(testing::Message() << "local time " << t);
        render(t);
        EXPECT_TRUE(
            near_gl(gl_read(GL_PROJECTION_MATRIX), perspective(60, 4.0f / 3.0f, 0.1f, 500)));
        EXPECT_TRUE(near_gl(gl_read(GL_MODELVIEW_MATRIX), translation(0, 0, -10)));
        /* closed forms: 1 / tan(30 degrees), and the depth terms of 0.1 to 500 */
        Gl p = gl_read(GL_PROJECTION_MATRIX);
        EXPECT_NEAR(p.m[5], 1.7320508f, 1e-5);
        EXPECT_NEAR(p.m[0], 1.7320508f * 0.75f, 1e-5);
        EXPECT_NEAR(p.m[10], -500.1f / 499.9f, 1e-5);
        EXPECT_NEAR(p.m[14], -100.0f / 499.9f, 1e-5);
    }
}

TEST_F(CameraSectionTest, EveryChannelGoesToItsCameraValue) {
    add_spline("path.spl",
               "1 2 3  4 5 6  7 8 9  40 0.5 200\n"
               "2 4 8  6 5 4  9 9 9  70 1 300\n"
               "0 1 0  0 0 0  1 1 1  50 0.2 400\n",
               4);
    load();
    render(1.3f);
    float key[MOTION_MAX_CHANNELS];
    MotionCalcStep(section->splines[0], key, 1.3f);
    Camera *c = camera();
    const float got[12] = {c->location.x, c->location.y, c->location.z, c->angle.x,
                           c->angle.y,    c->angle.z,    c->target.x,   c->target.y,
                           c->target.z,   c->fov,        c->znear,      c->zfar};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(got[i], key[i]) << "channel " << i;
    EXPECT_EQ(c->aspect, glDriver.aspect);
    EXPECT_EQ(c->roll, 0.0f);
    EXPECT_EQ(c->pan.x + c->pan.y + c->pan.z, 0.0f);
}

TEST_F(CameraSectionTest, TwoSplinesLeaveTheCameraToTheFreeCamera) {
    add_spline("a.spl", oneKey, 8);
    add_spline("b.spl", "1 2 3\n", 8); /* unused, so its channels do not matter */
    load();
    render(1);
    EXPECT_EQ(camera()->location.z, 5.0f); /* no spline applied */
    EXPECT_EQ(camera()->angle.y, 0.0f);    /* outside debug mode nothing moves */

    demoSystem.debug = 1;
    render(1.1f);
    EXPECT_EQ(camera()->angle.y, -1.0f); /* the mouse 16 pixels right */
    EXPECT_EQ(camera()->location.z, 5.0f);
}

TEST_F(CameraSectionTest, FreeCameraMovesByTheFrameTimeAlongTheLastLoadedAxes) {
    load();
    demoSystem.debug = 1;
    freecam_mouseState = [](int *x, int *y) -> uint8_t {
        *x = 320;
        *y = 240;
        return 0;
    };
    demoSystem.keys['g'] = 1;
    /* the first frame has no axes yet: speed 1 but no move, then slowed to 0.5 */
    render(0);
    EXPECT_EQ(camera()->location.z, 5.0f);
    /* the second moves 1.5 x 0.1 along -back, back (0, 0, 1) from the first */
    render(0.1f);
    EXPECT_FLOAT_EQ(camera()->location.z, 5.0f - 0.15f);
    EXPECT_FLOAT_EQ(camera()->target.z, -100.0f - 0.15f);
    EXPECT_TRUE(near_gl(gl_read(GL_MODELVIEW_MATRIX), translation(0, 0, -4.85f)));
}

TEST_F(CameraSectionTest, AxesAreDrawnInDebugModeOnly) {
    load();
    glColor3f(0.5f, 0.5f, 0.5f);
    render(0);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[2], 0.5f);
    demoSystem.debug = 1;
    render(0);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    EXPECT_EQ(colour[2], 1.0f); /* the axes leave blue */
}

TEST_F(CameraSectionTest, RefusesParamsAndShortCameraSplines) {
    section->paramCount = 1;
    EXPECT_EQ(fatal_message([&] { load(); }), "Script: The camera section does not handle params");
    EXPECT_EQ(section->privateData, nullptr);

    section->paramCount = 0;
    add_spline("short.spl", "0 0 10 0 0 0 0 0 0\n", 8);
    EXPECT_EQ(fatal_message([&] { load(); }), "Spline: 'short.spl' has 9 channels, 12 are needed");
}

TEST_F(CameraSectionTest, SixteenChannelSplineUsesTheFirstTwelve) {
    add_spline("wide.spl", "0 0 10  0 0 0  0 0 0  60 0.1 500  7 7 7 7\n", 8);
    EXPECT_EQ(fatal_message([&] { load(); }), "");
    render(2);
    EXPECT_EQ(camera()->zfar, 500.0f);
}

} // namespace

}  // namespace camera_section_test
