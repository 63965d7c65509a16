#include "support/run_demo.h"

#include <gtest/gtest.h>

TEST(Startup, MissingScriptStopsWithStatus255) {
    DemoDir dir;
    DemoRun run = dir.run("absent.txt");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Script not found");
}

TEST(Startup, WithoutArgumentReadsDataScript) {
    DemoDir dir;
    dir.write("video/.keep", "");
    dir.write("data/script.txt", e2e_windowed() + "record 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}
