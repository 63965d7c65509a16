/*
 * freecam_test.cpp - the free camera driven through the key table and a
 * stand-in mouse, without a window.
 */
#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "scene/camera.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace freecam_test {

namespace {

/* The mouse the free camera sees: a position, buttons, and the warps. */
struct FakeMouse {
    // Turns are measured from 320, 240, and each frame warps the pointer back to that point.
    int x = 320, y = 240;
    uint8_t buttons = 0;
    // Counts calls to fake_state, so a test can show that the camera never read the mouse.
    int reads = 0;
    std::vector<std::pair<int, int>> warps;
};

// A single global, because the hooks are plain function pointers with no context argument.
FakeMouse mouse;

uint8_t fake_state(int *x, int *y) {
    mouse.reads++;
    *x = mouse.x;
    *y = mouse.y;
    return mouse.buttons;
}

// Records each warp so tests can check that the pointer is re-centred once per frame.
void fake_warp(uint16_t x, uint16_t y) {
    mouse.warps.push_back({x, y});
    mouse.x = x; /* the pointer really goes there */
    mouse.y = y;
}

class FreecamTest : public ::testing::Test {
  protected:
    // Resets the global demoSystem and the fake mouse, swaps both mouse hooks for the fakes while
    // saving the real ones for TearDown, and builds a camera at z 5 that looks down -z.
    void SetUp() override {
        demoSystem = DemoSystem();
        demoSystem.debug = 1;
        mouse = FakeMouse();
        savedState = freecam_mouseState;
        savedWarp = freecam_mouseWarp;
        freecam_mouseState = fake_state;
        freecam_mouseWarp = fake_warp;
        // accel and accel_strafe are globals that carry speed from one frame to the next, so every
        // test starts at rest.
        accel = accel_strafe = 0.0f;
        camera = camera_init(1);
        camera_locate(camera, 0, 0, 5);
        camera_target(camera, 0, 0, -100);
        camera_fov_aspect(camera, 90, 16.0f / 9.0f);
        /* The axes of a camera looking down -z, as loading it reads them. */
        camera->right = {1, 0, 0};
        camera->up = {0, 1, 0};
        camera->back = {0, 0, 1};
    }
    void TearDown() override {
        camera_free(camera);
        freecam_mouseState = savedState;
        freecam_mouseWarp = savedWarp;
        accel = accel_strafe = 0.0f;
    }
    // Runs one interactive_mov step of dt seconds and returns what it printed, which is how the
    // spline-key lines are checked.
    std::string frame(float dt) {
        ::testing::internal::CaptureStdout();
        interactive_mov(camera, dt);
        return ::testing::internal::GetCapturedStdout();
    }
    Camera *camera = nullptr;
    FreecamMouseState savedState;
    FreecamMouseWarp savedWarp;
};

TEST_F(FreecamTest, OutsideDebugModeNothingChangesAndTheMouseStays) {
    demoSystem.debug = 0;
    mouse.x = 400;
    mouse.y = 0;
    mouse.buttons = SDL_BUTTON_LMASK;
    for (int key : {' ', 'g', 'n', 'u', 'k', 'l'})
        demoSystem.keys[key] = 1;
    accel = 3.0f;
    Camera before = *camera;
    EXPECT_EQ(frame(0.1f), "");
    // A bytewise comparison, so any field the frame wrote fails the test, even if it wrote the
    // same value.
    EXPECT_EQ(memcmp(&before, camera, sizeof before), 0);
    EXPECT_EQ(accel, 3.0f);
    EXPECT_EQ(accel_strafe, 0.0f);
    EXPECT_EQ(mouse.reads, 0);
    EXPECT_TRUE(mouse.warps.empty());
    EXPECT_EQ(demoSystem.keys[' '], 1);
}

TEST_F(FreecamTest, MouseTurnsBySixteenthsOfADegreeFromItsRestPosition) {
    struct Case {
        int x, y;
        float angleX, angleY;
    } cases[] = {
        {320, 240, 0, 0},   /* at rest: no turn */
        {336, 240, 0, -1},  /* 16 pixels right */
        {304, 240, 0, 1},   /* 16 pixels left */
        {320, 0, 15, 0},    /* 240 pixels up */
        {320, 480, -15, 0}, /* 240 pixels down */
        {328, 236, 0.25f, -0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse at " << c.x << ", " << c.y);
        // Turns add up from frame to frame, so each case starts from zero angles.
        camera_angle(camera, 0, 0, 0);
        mouse.x = c.x;
        mouse.y = c.y;
        mouse.warps.clear();
        frame(0.1f);
        EXPECT_EQ(camera->angle.x, c.angleX);
        EXPECT_EQ(camera->angle.y, c.angleY);
        EXPECT_EQ(camera->angle.z, 0.0f);
        ASSERT_EQ(mouse.warps.size(), 1u);
        EXPECT_EQ(mouse.warps[0], std::make_pair(320, 240));
    }
}

// Each frame at (0, 0) adds 20 degrees of yaw and 15 of pitch. Seven frames give yaw 140 and would
// give pitch 105, but pitch stops at 90. Fourteen frames of -15 then stop at -90.
TEST_F(FreecamTest, PitchStopsAtNinetyDegreesYawDoesNot) {
    for (int n = 0; n < 7; n++) {
        mouse.x = 0; /* 320 pixels left: 20 degrees */
        mouse.y = 0;
        frame(0.01f);
    }
    EXPECT_EQ(camera->angle.x, 90.0f);
    EXPECT_EQ(camera->angle.y, 140.0f);
    for (int n = 0; n < 14; n++) { /* 15 degrees down each */
        mouse.y = 480;
        frame(0.01f);
    }
    EXPECT_EQ(camera->angle.x, -90.0f);
}

// Prints twelve values with %f: location, angle, target, field of view, and the near and far
// planes.
TEST_F(FreecamTest, SpaceBarPrintsTheCameraOnceAsASplineKey) {
    camera_locate(camera, 1.5f, -2, 3.25f);
    camera_angle(camera, 10, 20, 30);
    camera_target(camera, -4, 5, -6.125f);
    camera_fov_aspect(camera, 60, 1);
    camera_zplanes(camera, 0.1f, 500);
    demoSystem.keys[' '] = 1;
    EXPECT_EQ(frame(0.02f), "1.500000 -2.000000 3.250000 10.000000 20.000000 30.000000 "
                            "-4.000000 5.000000 -6.125000 60.000000 0.100000 500.000000\n");
    // The frame clears the space key itself, which is why the next frame prints nothing.
    EXPECT_EQ(demoSystem.keys[' '], 0);
    EXPECT_EQ(frame(0.02f), "");
}

// Yaw -1 in the printed line shows that the turn from x 336 is applied before printing. The second
// frame prints the same line because the warp left the pointer at rest, so it does not turn again.
TEST_F(FreecamTest, LeftButtonPrintsEveryFrameWhileHeldAndAfterTheTurn) {
    mouse.buttons = SDL_BUTTON_LMASK;
    mouse.x = 336;
    std::string first = frame(0.02f);
    EXPECT_EQ(first, "0.000000 0.000000 5.000000 0.000000 -1.000000 0.000000 0.000000 0.000000 "
                     "-100.000000 90.000000 0.100000 100.000000\n");
    EXPECT_EQ(frame(0.02f), first);
    mouse.buttons = SDL_BUTTON_RMASK;
    EXPECT_EQ(frame(0.02f), "");
}

// A step of 0.1 in 0.1 s means the camera moved at speed 1 during the frame. The 0.5 left
// afterwards is that speed less 5 per second times dt.
TEST_F(FreecamTest, GFromRestSpeedsUpMovesForwardsThenSlows) {
    demoSystem.keys['g'] = 1;
    frame(0.1f);
    EXPECT_FLOAT_EQ(camera->location.z, 5.0f - 0.1f);
    EXPECT_FLOAT_EQ(camera->target.z, -100.0f - 0.1f);
    EXPECT_EQ(camera->location.x, 0.0f);
    EXPECT_FLOAT_EQ(accel, 0.5f);
}

// Speed 0.3 moves the camera 0.03 in 0.1 s. Slowing by 0.5 would pass zero, so the speed stops at
// 0 and the next frame does not move.
TEST_F(FreecamTest, SmallSpeedDriftsOnceThenStops) {
    accel = 0.3f;
    frame(0.1f);
    EXPECT_FLOAT_EQ(camera->location.z, 5.0f - 0.03f);
    EXPECT_EQ(accel, 0.0f);
    frame(0.1f);
    EXPECT_FLOAT_EQ(camera->location.z, 5.0f - 0.03f);
}

// Forty frames of 0.05 s are enough to reach top speed. The camera moves at 6, and 6 less 5 times
// dt (5.75) is stored after the frame; holding b reverses this to -5.75.
TEST_F(FreecamTest, HeldKeyReachesTheTopSpeed) {
    const float dt = 0.05f;
    demoSystem.keys['g'] = 1;
    for (int n = 0; n < 40; n++)
        frame(dt);
    EXPECT_FLOAT_EQ(accel, 6.0f - 5.0f * dt);
    float z = camera->location.z;
    frame(dt);
    EXPECT_NEAR(z - camera->location.z, 6.0f * dt, 1e-5);
    EXPECT_FLOAT_EQ(accel, 6.0f - 5.0f * dt);

    demoSystem.keys['g'] = 0;
    demoSystem.keys['b'] = 1;
    for (int n = 0; n < 80; n++)
        frame(dt);
    EXPECT_FLOAT_EQ(accel, -6.0f + 5.0f * dt);
}

/* Each speed key pushes along its own axis; the axes are those read back
 * from OpenGL, here a camera turned off the world axes. */
TEST_F(FreecamTest, SpeedKeysMoveAlongTheCameraAxes) {
    struct Case {
        int key;
        float speed, strafe; /* after the frame */
        // The same step is added to both location and target, so the view direction stays the
        // same.
        Vector step;         /* of location and target */
    } cases[] = {
        {'g', 0.5f, 0, {-0.06f, 0, -0.08f}}, /* along -back */
        {'b', -0.5f, 0, {0.06f, 0, 0.08f}},
        {'n', 0, 0.5f, {0.08f, 0, -0.06f}}, /* along right */
        {'v', 0, -0.5f, {-0.08f, 0, 0.06f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << (char)c.key);
        // Speeds carry over between frames, so each key starts from rest.
        accel = accel_strafe = 0.0f;
        camera_locate(camera, 1, 2, 3);
        camera_target(camera, 4, 5, 6);
        // g at speed 1 for 0.1 s moves 0.1 along -back, which is (-0.06, 0, -0.08); n moves 0.1
        // along right, which is (0.08, 0, -0.06).
        camera->back = {0.6f, 0, 0.8f};
        camera->right = {0.8f, 0, -0.6f};
        demoSystem.keys[c.key] = 1;
        frame(0.1f);
        demoSystem.keys[c.key] = 0;
        EXPECT_FLOAT_EQ(accel, c.speed);
        EXPECT_FLOAT_EQ(accel_strafe, c.strafe);
        EXPECT_FLOAT_EQ(camera->location.x, 1 + c.step.x);
        EXPECT_FLOAT_EQ(camera->location.y, 2 + c.step.y);
        EXPECT_FLOAT_EQ(camera->location.z, 3 + c.step.z);
        EXPECT_FLOAT_EQ(camera->target.x, 4 + c.step.x);
        EXPECT_FLOAT_EQ(camera->target.y, 5 + c.step.y);
        EXPECT_FLOAT_EQ(camera->target.z, 6 + c.step.z);
    }
}

// With dt 0.1 each key moves one target coordinate by 0.5 and leaves the eye where it was.
TEST_F(FreecamTest, TargetKeysNudgeOneCoordinateEach) {
    struct Case {
        int key;
        Vector target;
    } cases[] = {
        {'u', {-0.5f, 0, 0}}, {'j', {0.5f, 0, 0}},  {'i', {0, -0.5f, 0}},
        {'k', {0, 0.5f, 0}},  {'o', {0, 0, -0.5f}}, {'l', {0, 0, 0.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << (char)c.key);
        camera_target(camera, 0, 0, 0);
        demoSystem.keys[c.key] = 1;
        frame(0.1f);
        demoSystem.keys[c.key] = 0;
        EXPECT_FLOAT_EQ(camera->target.x, c.target.x);
        EXPECT_FLOAT_EQ(camera->target.y, c.target.y);
        EXPECT_FLOAT_EQ(camera->target.z, c.target.z);
        EXPECT_FLOAT_EQ(camera->location.z, 5.0f); /* the eye stays */
    }
}

} // namespace

}  // namespace freecam_test
