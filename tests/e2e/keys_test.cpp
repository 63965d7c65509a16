/*
 * Keys and quit requests typed into the real program's window with xdotool.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <string>

/* A window title of its own: tests run side by side on one X server. */
static std::string window_title(void) {
    return "KeysUnderTest" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

static std::string long_demo(const DemoDir &dir, const std::string &extra = "") {
    return "demo_name " + window_title() + "\n" + e2e_windowed() + extra +
           e2e_loadingSection(dir, 0, 30);
}

/* Waits for the demo's window and sends the keys to it, one by one: sent to
 * the window itself, so that another test's window cannot take them. Only a
 * visible window will do: SDL replaces its first window when it sets up
 * OpenGL. A key typed twice in a row gets another key between, or SDL may
 * read the release and press together as auto-repeat and drop both. */
static void type_keys(const std::string &keys) {
    std::string command = "w=$(xdotool search --sync --onlyvisible --name '^" + window_title() +
                          "$' | head -1); for k in " + keys +
                          "; do xdotool key --window $w $k; sleep 0.2; done";
    ASSERT_EQ(system(command.c_str()), 0);
}

TEST(Keys, TPrintsTheCurrentTimeEachPressAndEscapeEnds) {
    DemoDir dir;
    dir.write("s.txt", long_demo(dir));
    DemoRun run = dir.runDriven("s.txt", [](pid_t) { type_keys("t a t Escape"); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::regex twoLines("Current time: [0-9]+\\.[0-9]{6}\nCurrent time: [0-9]+\\.[0-9]{6}\n");
    EXPECT_TRUE(std::regex_match(run.out, twoLines)) << run.out;
}

TEST(Keys, EscapeEndsALoopingDemoToo) {
    DemoDir dir;
    dir.write("s.txt", long_demo(dir, "loop 1\n"));
    DemoRun run = dir.runDriven(
        "s.txt", [](pid_t) { type_keys("f s Escape"); }, 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Keys, QuitRequestEndsWithStatusZeroAndTheScore) {
    DemoDir dir;
    dir.write("s.txt", long_demo(dir, "bench 1\n"));
    DemoRun run = dir.runDriven("s.txt", [](pid_t pid) {
        type_keys("a");     /* the window is up */
        usleep(500000);     /* past the loading screen: the timeline runs */
        kill(pid, SIGTERM); /* SDL turns it into a quit request */
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Score: [0-9]+\\.[0-9]{2}"))) << run.out;
}
