/*
 * The main loop on a real window: events before frames, the real-time clock
 * and the restart of a looping demo.
 */
#include "kernel/clock.h"
#include "kernel/registry.h"
#include "player/mainloop.h"
#include "scene/random.h"
#include "support/gl_fixture.h"
#include "support/recorder.h"

#include <SDL.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace mainloop_test {

using Strings = std::vector<std::string>;

class MainLoopTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    void push_key(SDLKey key) {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    Recorder rec;
};

TEST_F(MainLoopTest, PendingEventsAreAllHandledBeforeAnyFrame) {
    rec.add("L", 0, 0, 100);
    init_sectionQueues();
    init_control_vars();
    init_timer();
    rec.clear();
    push_key(SDLK_f);
    push_key(SDLK_t);
    push_key(SDLK_ESCAPE);
    testing::internal::CaptureStdout();
    dkernel_mainLoop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Current time: 0.000000\n");
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(demoSystem.frameCount, 0u);
    EXPECT_EQ(demoSystem.fps, 0);
    EXPECT_EQ(demoSystem.timing, 1);
}

TEST_F(MainLoopTest, RealTimeClockFollowsTheWallClockFromDemoStart) {
    demoSystem.demo_start = 7.0f;
    init_control_vars();
    /* read before the timer starts: a pause of the test between the two on
     * a busy machine would otherwise count against the clock */
    float before = dkernel_clock();
    init_timer();
    SDL_Delay(120);
    process_timer();
    float elapsed = dkernel_clock() - before;
    EXPECT_GE(demoSystem.runTime - 7.0f, 0.119f);
    EXPECT_LE(demoSystem.runTime - 7.0f, elapsed + 0.002f);
    EXPECT_NEAR(demoSystem.frameTime, demoSystem.runTime - 7.0f, 1e-5f);
}

TEST_F(MainLoopTest, LoopingDemoRestartsFromDemoStartWithoutLoading) {
    demoSystem.loop = 1;
    demoSystem.record = 1;
    demoSystem.record_fps = 10;
    demoSystem.demo_start = 1.0f;
    rec.add("L", 0, 0, 0.5f);
    rec.add("A", 3, 0, 1.25f);
    rec.add("B", 3, 1.1f, 5, 1); /* still running when the timeline ends */
    rec.add("C", 3, 0, 1.15f);
    init_control_vars();
    init_sectionQueues();
    init_timer();
    rec.clear();

    /* Frames at 1.0, 1.1, 1.2, 1.3: C ends at 1.2, A at 1.3; B keeps running. */
    for (int i = 0; i < 4; i++)
        dkernel_doExec();
    EXPECT_EQ(rec.runOrder(), Strings{"B"});
    myRand();

    demoSystem.demo_end = 1.35f;
    dkernel_doExec(); /* t = 1.4 passes demo_end: the timeline ends and restarts */
    EXPECT_EQ(demoSystem.exitDemo, 0);
    EXPECT_EQ(demoSystem.runTime, 1.0f);
    EXPECT_EQ(demoSystem.frameCount, 0u);
    EXPECT_EQ(demoSystem.runQueue, nullptr);
    EXPECT_EQ(rec.readyOrder(), (Strings{"C", "A", "B"}));
    EXPECT_EQ(myRand(), 1724332705u);
    EXPECT_TRUE(rec.calls("load").empty());
    EXPECT_TRUE(rec.calls("preload").empty());
    EXPECT_EQ(rec.calls("end"), (Strings{"end:C", "end:A"})); /* B is dropped without one */

    rec.clear();
    dkernel_doExec();
    EXPECT_EQ(rec.calls("init"), (Strings{"init:C", "init:A"}));
}

}  // namespace mainloop_test
