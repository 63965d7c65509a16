/*
 * startup_test.cpp - the program's start as a user meets it: the default
 * script, and the one check of the fatal path through the real program. Every
 * fatal message has its own check in process (tests/unit, tests/gl), through
 * the error hook; here a fault at start-up, after the window has opened,
 * ends the program with status 255 and the exact message alone on standard
 * error.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <unistd.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace startup_test {

TEST(FatalPath, AMissingFontEndsWithStatus255AndTheMessageAlone) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f));
    ASSERT_EQ(unlink(dir.file("data/fonts/font.tga").c_str()), 0);
    DemoRun run = dir.run("s.txt");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Error loading texture data/fonts/font.tga: cannot read the file\n");
    EXPECT_EQ(run.out, "");
}

TEST(Startup, WithoutArgumentReadsDataScript) {
    DemoDir dir;
    dir.write("data/script.txt",
              e2e_windowed() + e2e_recording(dir, 25) + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace startup_test
