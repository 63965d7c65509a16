/*
 * Recorded frames and screenshots written by the real program, read back
 * with SDL_image.
 */
#include "support/pixels.h"
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace capture_e2e_test {

static long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : -1;
}

/* Decodes a file with SDL_image; true when it is width x height and every
 * pixel lies within a few levels of the colour. */
static ::testing::AssertionResult picture_of(const std::string &path, int width, int height,
                                             const Rgb &colour) {
    Image image = image_load(path);
    if (image.empty())
        return ::testing::AssertionFailure() << path << ": " << IMG_GetError();
    if (image.width != width || image.height != height)
        return ::testing::AssertionFailure()
               << path << " is " << image.width << "x" << image.height;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            ::testing::AssertionResult near = near_colour(image.at(x, y), colour);
            if (!near)
                return ::testing::AssertionFailure()
                       << path << " (" << x << ", " << y << "): " << near.message();
        }
    return ::testing::AssertionSuccess();
}

/* Frames drawn at 0, 1/fps, ... until the first time past `end`. */
static unsigned frames_until(float end, float fps) {
    return e2e_recordedFramesUntil(end, fps);
}

/* ---------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------- */

TEST(Capture, RecordingWritesEveryFrameIntoTheVideoFolder) {
    for (int compress = 0; compress < 2; compress++) {
        SCOPED_TRACE(compress ? "compressed" : "uncompressed");
        DemoDir dir;
        dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + "compress_tga " +
                               std::to_string(compress) + "\n" + e2e_loadingSection(dir, 0, 0.2f) +
                               "[efxFader]\nstart 0\nend 0.2\nlayer 1\nparam 0 0 0 1 0 0 0 1\n");
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        unsigned frames = frames_until(0.2f, 25);
        EXPECT_EQ(dir.tgaFiles().size(), frames);
        for (unsigned i = 0; i < frames; i++) {
            std::string path = dir.file(dir.frameName((int)i));
            ASSERT_TRUE(dir.has(dir.frameName((int)i))) << path;
            if (!compress) {
                EXPECT_EQ(file_size(path), 18 + 256 * 128 * 3) << path;
            }
            /* an opaque black fader covers the loading screen */
            EXPECT_TRUE(picture_of(path, 256, 128, Rgb{0, 0, 0}));
        }
    }
}

/* Frame n shows demo_start + n / record_fps computed afresh: a section from
 * 2.00 s is on frame 50 at 25 frames a second, from whatever start (a sum of
 * 1/25 in single precision reached 2.0 only on frame 51). */
TEST(Capture, RecordedFrameNShowsTheStartPlusNOverTheRate) {
    struct Case {
        float demoStart;
        int lastBlack, firstWhite;
    } cases[] = {{0.0f, 49, 50}, {1.0f, 24, 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.demoStart);
        DemoDir dir;
        char start[64];
        snprintf(start, sizeof start, "demo_start %g\ndemo_end 2.1\n", c.demoStart);
        dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + start +
                               e2e_loadingSection(dir, 0, 3) +
                               "[efxFader]\nstart 0\nend 3\nlayer 1\nparam 0 0 0 1 0 0 0 1\n"
                               "[efxFader]\nstart 2\nend 3\nlayer 2\nparam 1 1 1 1 1 1 1 1\n");
        DemoRun run = dir.run("s.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(picture_of(dir.file(dir.frameName(c.lastBlack)), 256, 128, Rgb{0, 0, 0}));
        EXPECT_TRUE(picture_of(dir.file(dir.frameName(c.firstWhite)), 256, 128, Rgb{255, 255, 255}));
    }
}

TEST(Capture, WithoutAVideoFolderRecordingWritesNothing) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + "record 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Warning: record 1 without a video/ folder: no frame is written\n");
    EXPECT_FALSE(dir.has("video"));
    EXPECT_EQ(dir.tgaFiles(".").size(), 2u) << "only the loading pictures";
}

/* A full disk, as a file size limit on the program: no frame fits, none is
 * left cut short or empty, the first failure is reported once, and the demo
 * plays to its end. */
TEST(Capture, FramesThatCannotBeWrittenWholeLeaveNoFile) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + e2e_loadingSection(dir, 0, 0.2f));
    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 40000; /* a raw frame is 98322 bytes */
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    DemoRun run = dir.run("s.txt");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Capture: cannot write video/00000000.tga: File too large\n");
    DIR *video = opendir(dir.file("video").c_str());
    ASSERT_NE(video, nullptr);
    std::vector<std::string> left;
    while (struct dirent *entry = readdir(video))
        if (entry->d_name[0] != '.')
            left.push_back(entry->d_name);
    closedir(video);
    EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left[0];
}

/* ---------------------------------------------------------------------------
 * Keys
 * ------------------------------------------------------------------------- */

TEST(Capture, KeySWritesTheWindowIntoTheFirstFreeScreenFile) {
    DemoDir dir;
    dir.write("screen00.tga", "x");
    dir.write("screen02.tga", "x");
    dir.write("s.txt", e2e_titleLine() + e2e_windowed() + "compress_tga 1\n" +
                           e2e_loadingSection(dir, 0, 30));
    /* a key between the two: SDL takes a release and a press of one key that
     * it reads together for auto-repeat and drops both */
    DemoRun run = dir.runDriven("s.txt", [](pid_t) { e2e_typeKeys("s a s Escape"); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char *name : {"screen01.tga", "screen03.tga"}) {
        std::string path = dir.file(name);
        ASSERT_TRUE(dir.has(name)) << name;
        SDL_Surface *surface = IMG_Load(path.c_str());
        ASSERT_TRUE(surface) << name << ": " << IMG_GetError();
        EXPECT_EQ(surface->w, 320);
        EXPECT_EQ(surface->h, 240);
        SDL_FreeSurface(surface);
    }
    EXPECT_EQ(file_size(dir.file("screen00.tga")), 1);
    EXPECT_EQ(file_size(dir.file("screen02.tga")), 1);
    EXPECT_FALSE(dir.has("screen04.tga"));
}

TEST(Capture, ALoopingRecordingStartsItsNumbersAgain) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + "loop 1\n" +
                           e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.runDriven("s.txt", {{"DEMOPLAYER_TRACE_RESTART", "1"}}, [&dir](pid_t pid) {
        /* The second pass has written its frames when the second restart is
         * printed. */
        EXPECT_TRUE(e2e_waitFor(
            [&dir] { return dir.errSoFar().find("Restart 2\n") != std::string::npos; }));
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(run.status, 255) << run.err;
    unsigned frames = frames_until(0.2f, 25);
    EXPECT_EQ(dir.tgaFiles().size(), frames);
    EXPECT_TRUE(dir.has(dir.frameName((int)frames - 1)));
}

}  // namespace capture_e2e_test
