/*
 * Whole runs of the real program: how the timeline ends and what it prints.
 */
#include "support/pattern.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace timeline_test {

/* The score as the program computes it after `frames` recorded frames. */
static std::string expected_score(unsigned frames, float fps, float start) {
    float runTime = e2e_recordedTime(start, frames, fps);
    char text[64];
    snprintf(text, sizeof text, "Score: %.2f", (float)frames / runTime * 10000.0f / 60.0f);
    return text;
}

TEST(Timeline, RecordingRunEndsAfterTheLastSectionWithTheScore) {
    DemoDir dir;
    /* Frames at 0, 1/60, ...; the loading section ends at 0.5, so the frame
     * at the first time past 0.5 retires it and is the last one drawn. */
    dir.write("s.txt", e2e_windowed() + "record 1\nrecord_fps 60\nbench 1\n" +
                           e2e_loadingSection(dir, 0, 0.5f));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected_score(e2e_recordedFramesUntil(0.5f, 60), 60, 0));
}

TEST(Timeline, DemoEndStopsTheTimelineEvenWithSectionsLeft) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() +
                           "record 1\nrecord_fps 10\nbench 1\ndemo_start 2\n"
                           "demo_end 3\n" +
                           e2e_loadingSection(dir, 0, 100));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    /* Frames at 2.0, 2.1, ... 3.0 and the first past 3: twelve frames. */
    unsigned frames = e2e_recordedFramesUntil(3.0f, 10, 2);
    EXPECT_EQ(frames, 12u);
    EXPECT_EQ(run.out, expected_score(frames, 10, 2));
}

TEST(Timeline, NothingInThePlayedRangeDrawsOneFrame) {
    DemoDir dir;
    /* The only section lies outside the played range: the first frame finds
     * both queues empty and ends the demo... */
    dir.write("s.txt",
              e2e_windowed() + "bench 1\nrecord 1\ndemo_start 5\n" + e2e_loadingSection(dir, 0, 1));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    /* ...after the clock has advanced once. */
    EXPECT_EQ(run.out, expected_score(1, 25, 5));
}

/* A new file under the name (each frame is written aside and renamed), or 0. */
static ino_t file_identity(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/* A soak run sees each looping restart on standard error, only when asked.
 * Each pass records its frames again from the first, so the run is stopped
 * once the first frame has been written three times: two restarts. */
TEST(Timeline, RestartLinesOnlyWhenAsked) {
    for (const char *value : {"1", "0"}) {
        SCOPED_TRACE(value);
        DemoDir dir;
        dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + "loop 1\n" +
                               e2e_loadingSection(dir, 0, 0.2f));
        bool asked = strcmp(value, "1") == 0;
        DemoRun run = dir.runDriven("s.txt", {{"DEMOPLAYER_TRACE_RESTART", value}}, [&](pid_t pid) {
            std::string first = dir.file(dir.frameName(0));
            std::vector<ino_t> seen;
            EXPECT_TRUE(e2e_waitFor([&] {
                ino_t now = file_identity(first);
                if (now != 0 && (seen.empty() || seen.back() != now))
                    seen.push_back(now);
                return seen.size() >= 3;
            })) << "no two restarts";
            kill(pid, SIGTERM);
        });
        EXPECT_EQ(run.status, 255);
        if (asked)
            EXPECT_EQ(run.err.rfind("Restart 1\nRestart 2\n", 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, "Stopped by signal 15 (Terminated)\n");
    }
}

TEST(Timeline, BenchTwoAddsOneCostLinePerSectionTypeAfterTheScore) {
    DemoDir dir;
    /* Two faders in the same frames count as one line, one frame cost. */
    dir.write("s.txt", e2e_windowed() + "record 1\nrecord_fps 60\nbench 2\n" +
                           e2e_loadingSection(dir, 0, 0.5f) +
                           "[efxFader]\nstart 0\nend 0.2\nlayer 9\nparam 0 0 0 1 0 0 0 0\n"
                           "[efxFader]\nstart 0\nend 0.2\nlayer 9\nparam 1 1 1 1 1 1 1 0\n"
                           "[efxInverse]\nstart 0.1\nend 0.2\nlayer 8\n");
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    /* The score is the one `bench 1` prints: the same frames at the same step. */
    unsigned frames = e2e_recordedFramesUntil(0.5f, 60);
    const std::string cost = " mean [0-9]+\\.[0-9]{3} ms, worst [0-9]+\\.[0-9]{3} ms per frame\n";
    EXPECT_TRUE(pattern_matches(run.out, expected_score(frames, 60, 0) + "\n" + "loading:" + cost +
                                             "efxFader:" + cost + "efxInverse:" + cost))
        << run.out;
}

}  // namespace timeline_test
