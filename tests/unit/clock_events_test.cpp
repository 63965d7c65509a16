/*
 * The fixed-step clock of record mode, the frame-rate windows and the key
 * handling, without a window.
 */
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "player/events.h"
#include "scene/random.h"

#include <SDL.h>
#include <gtest/gtest.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace clock_events_test {

// A fresh DemoSystem in record mode at 25 fps, so each process_timer call steps the clock by a
// fixed 1/25 s.
class ClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demoSystem = DemoSystem();
        demoSystem.record = 1;
        demoSystem.record_fps = 25.0f;
    }
};

// Each expected time is worked out in double and rounded to float once, so the clock must not
// build runTime from a running float sum of frame steps.
TEST_F(ClockTest, RecordModeFrameNShowsTheStartPlusNOverTheRateExactly) {
    for (float start : {0.0f, 10.0f, 0.3f}) {
        SCOPED_TRACE(start);
        demoSystem.demo_start = start;
        init_control_vars();
        for (int n = 0; n < 1000; n++) {
            ASSERT_EQ(demoSystem.runTime, (float)((double)start + n / 25.0)) << "frame " << n;
            ASSERT_EQ(demoSystem.frameCount, (uint32_t)n);
            process_timer();
            ASSERT_NEAR(demoSystem.frameTime, 0.04f, 1e-5f);
        }
    }
    /* A sum of 1/25 in single precision reaches 2.0 a frame late. */
    demoSystem.demo_start = 0.0f;
    init_control_vars();
    for (int n = 0; n < 50; n++)
        process_timer();
    EXPECT_EQ(demoSystem.runTime, 2.0f);
}

// Seven steps (0.28 s) give no rate yet; the eighth reaches 0.32 s and gives 8 / 0.32 = 25, then
// the count and time start over.
TEST_F(ClockTest, FrameRateIsMeasuredOverWindowsJustOverAThirdOfASecond) {
    init_control_vars();
    for (int n = 0; n < 7; n++) {
        process_timer();
        EXPECT_EQ(demoSystem.fpsRate, 0.0f) << "after frame " << n;
    }
    process_timer(); /* the eighth step takes the window to 0.32 */
    EXPECT_FLOAT_EQ(demoSystem.fpsRate, 25.0f);
    EXPECT_EQ(demoSystem.fpsFrames, 0u);
    EXPECT_EQ(demoSystem.fpsTime, 0.0f);
}

TEST_F(ClockTest, ControlVariablesResetAndReseed) {
    demoSystem.demo_start = 3.5f;
    demoSystem.runTime = 99;
    demoSystem.fpsRate = 60;
    demoSystem.frameCount = 7;
    demoSystem.exitDemo = 1;
    myRand();
    myRand();
    init_control_vars();
    EXPECT_EQ(demoSystem.runTime, 3.5f);
    EXPECT_EQ(demoSystem.fpsRate, 0.0f);
    EXPECT_EQ(demoSystem.frameCount, 0u);
    EXPECT_EQ(demoSystem.exitDemo, 0);
    // init_control_vars reseeds the generator, so the first value is the same however many draws
    // came before.
    EXPECT_EQ(myRand(), 1724332705u);
}

// Only the event type and key symbol are set; every other field stays zero.
static SDL_Event key_event(Uint8 type, int sym) {
    SDL_Event event = {};
    event.type = type;
    event.key.keysym.sym = (SDLKey)sym;
    return event;
}

struct KeyCase {
    const char *name;
    int sym;
    int fpsBefore, timingBefore;
    int fpsAfter, timingAfter;
    bool exits;
    const char *printed;
};

// Each case starts from a fresh DemoSystem, sends one key-down and checks the return, the printed
// output, both overlay flags, the exit flag and the key table. The time prints as "Current time:
// 4.250000" from a runTime of 4.25.
TEST(Events, KeysActOnTheOverlaysAndTheExitFlag) {
    const KeyCase cases[] = {
        {"f shows the frame rate", 'f', 0, 1, 1, 0, false, ""},
        {"f from 2 gives 3", 'f', 2, 0, 3, 0, false, ""},
        {"f from 3 gives 2", 'f', 3, 0, 2, 0, false, ""},
        {"t shows the timing", 't', 1, 0, 0, 1, false, "Current time: 4.250000\n"},
        {"t again hides it", 't', 0, 1, 0, 0, false, "Current time: 4.250000\n"},
        {"escape", 27, 1, 0, 1, 0, true, ""},
        {"other key", 'a', 1, 1, 1, 1, false, ""},
    };
    for (const KeyCase &c : cases) {
        demoSystem = DemoSystem();
        demoSystem.runTime = 4.25f;
        demoSystem.fps = c.fpsBefore;
        demoSystem.timing = c.timingBefore;
        SDL_Event event = key_event(SDL_KEYDOWN, c.sym);
        testing::internal::CaptureStdout();
        EXPECT_EQ(eventHandler(&event), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        EXPECT_EQ(demoSystem.fps, c.fpsAfter) << c.name;
        EXPECT_EQ(demoSystem.timing, c.timingAfter) << c.name;
        EXPECT_EQ(demoSystem.exitDemo != 0, c.exits) << c.name;
        EXPECT_EQ(demoSystem.keys[c.sym], 1) << c.name;
    }
}

TEST(Events, KeyTableFollowsPressAndRelease) {
    demoSystem = DemoSystem();
    SDL_Event down = key_event(SDL_KEYDOWN, 'g');
    SDL_Event up = key_event(SDL_KEYUP, 'g');
    eventHandler(&down);
    EXPECT_EQ(demoSystem.keys['g'], 1);
    eventHandler(&up);
    EXPECT_EQ(demoSystem.keys['g'], 0);
}

// Every code here is 256 or above; none may change the key table, the exit flag or the camera.
TEST(Events, KeyCodesBeyondTheTableWriteNothing) {
    demoSystem = DemoSystem();
    const int outside[] = {SDLK_UP, SDLK_F1, SDLK_KP0, 256, SDLK_LAST - 1};
    for (int sym : outside) {
        SDL_Event down = key_event(SDL_KEYDOWN, sym);
        eventHandler(&down);
    }
    DemoSystem untouched = DemoSystem();
    EXPECT_EQ(memcmp(demoSystem.keys, untouched.keys, sizeof untouched.keys), 0);
    EXPECT_EQ(demoSystem.exitDemo, 0);
    EXPECT_EQ(demoSystem.camera, nullptr);
}

// A mouse motion changes nothing; SDL_QUIT alone sets the exit flag.
TEST(Events, QuitRequestRaisesTheExitFlagAndOthersDoNothing) {
    demoSystem = DemoSystem();
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    eventHandler(&motion);
    EXPECT_EQ(demoSystem.exitDemo, 0);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    eventHandler(&quit);
    EXPECT_EQ(demoSystem.exitDemo, 1);
}

}  // namespace clock_events_test
