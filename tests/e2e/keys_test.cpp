/*
 * Keys and quit requests typed into the real program's window with xdotool.
 */
#include "support/pattern.h"
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace keys_test {

static std::string long_demo(const DemoDir &dir, const std::string &extra = "") {
    return e2e_titleLine() + e2e_windowed() + extra + e2e_loadingSection(dir, 0, 30);
}

TEST(Keys, TPrintsTheCurrentTimeEachPressAndEscapeEnds) {
    DemoDir dir;
    dir.write("s.txt", long_demo(dir));
    DemoRun run = dir.runDriven("s.txt", [](pid_t) { e2e_typeKeys("t a t Escape"); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string twoLines = "Current time: [0-9]+\\.[0-9]{6}\nCurrent time: [0-9]+\\.[0-9]{6}\n";
    EXPECT_TRUE(pattern_matches(run.out, twoLines)) << run.out;
}

TEST(Keys, EscapeEndsALoopingDemoToo) {
    DemoDir dir;
    dir.write("s.txt", long_demo(dir, "loop 1\n"));
    DemoRun run = dir.runDriven(
        "s.txt", [](pid_t) { e2e_typeKeys("f s Escape"); }, 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
}

/* A quit asked in the window ends with status 0 and the score; a signal
 * ends at once, with its own line, status 255 and no score. */
TEST(Keys, QuitRequestEndsWithStatusZeroAndTheScoreASignalWithout) {
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "SIGTERM" : "Escape");
        DemoDir dir;
        dir.write("s.txt", long_demo(dir, "bench 1\n" + e2e_recording(dir, 25)));
        DemoRun run = dir.runDriven("s.txt", [&](pid_t pid) {
            /* The second frame on disk: loading is over and the timeline runs. */
            EXPECT_TRUE(e2e_waitFor([&dir] { return dir.has(dir.frameName(1)); }));
            if (signalled)
                kill(pid, SIGTERM);
            else
                e2e_typeKeys("Escape");
        });
        if (signalled) {
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.err, "Stopped by signal 15 (Terminated)\n");
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(pattern_matches(run.out, "Score: [0-9]+\\.[0-9]{2}")) << run.out;
        }
    }
}

}  // namespace keys_test
