/*
 * Shutdown and the benchmark score. dkernel_closeDemo ends SDL, so each case
 * runs in a child process, with standard output sent to standard error so the
 * death test can read it.
 */
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "player/mainloop.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace shutdown_test {

static void close_with(int bench, float runTime, unsigned frameCount) {
    dup2(2, 1);
    demoSystem.sound = 1; /* never started: closing it must still be harmless */
    demoSystem.bench = bench;
    demoSystem.runTime = runTime;
    demoSystem.frameCount = frameCount;
    dkernel_closeDemo();
    fprintf(stdout, "|closed");
    fflush(stdout);
    exit(0);
}

TEST(ShutdownDeathTest, ScoreIsTenThousandForSixtyFramesPerSecond) {
    EXPECT_EXIT(close_with(1, 10.0f, 600), testing::ExitedWithCode(0),
                "^Score: 10000.00\\|closed$");
}

TEST(ShutdownDeathTest, TimeSkippedByTheStartCountsInTheDivisor) {
    EXPECT_EXIT(close_with(1, 20.0f, 600), testing::ExitedWithCode(0), "^Score: 5000.00\\|closed$");
}

TEST(ShutdownDeathTest, NoScoreAtTimeZeroOrWithoutBench) {
    EXPECT_EXIT(close_with(1, 0.0f, 0), testing::ExitedWithCode(0), "^\\|closed$");
    EXPECT_EXIT(close_with(0, 10.0f, 600), testing::ExitedWithCode(0), "^\\|closed$");
}

}  // namespace shutdown_test
