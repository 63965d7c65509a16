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

// True for anything stat can reach, file or folder, so it serves both for frame files and for the
// video folder itself.
static bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Size in bytes, or -1 when stat fails, so a missing file never equals an expected size.
static long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : -1;
}

// Returns bare names, not paths, of the entries ending in ".tga"; a folder that cannot be opened
// gives an empty list, which then fails the count checks.
static std::vector<std::string> tga_files_in(const std::string &path) {
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return names;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The length test skips a name that is only ".tga" and keeps compare from starting before
        // the name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0)
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Eight zero-padded digits under video/: frame 0 is video/00000000.tga, the same name the write
// error in FramesThatCannotBeWrittenWholeLeaveNoFile reports.
static std::string frame_name(unsigned frame) {
    char name[32];
    snprintf(name, sizeof name, "video/%08u.tga", frame);
    return name;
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
    // Adds 1/fps in single precision and counts every step, including the first one whose time
    // passes end; with 0.2 and 25 the steps are 0, 0.04, 0.08, ..., so the count rests on where
    // the rounded sum first exceeds 0.2.
    unsigned frames = 0;
    for (float t = 0;; t += 1.0f / fps) {
        frames++;
        if (t > end)
            return frames;
    }
}

/* ---------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------- */

TEST(Capture, RecordingWritesEveryFrameIntoTheVideoFolder) {
    // Pass 0 records raw frames and pass 1 compressed ones; only raw frames have a fixed size to
    // check.
    for (int compress = 0; compress < 2; compress++) {
        SCOPED_TRACE(compress ? "compressed" : "uncompressed");
        DemoDir dir;
        // Recording writes only into a video folder that already exists (see
        // WithoutAVideoFolderRecordingWritesNothing), so it is made before the run.
        ASSERT_EQ(mkdir(dir.file("video").c_str(), 0755), 0);
        dir.write("s.txt", e2e_windowed() + "record 1\nrecord_fps 25\ncompress_tga " +
                               std::to_string(compress) + "\n" + e2e_loadingSection(dir, 0, 0.2f) +
                               "[efxFader]\nstart 0\nend 0.2\nlayer 1\nparam 0 0 0 1 0 0 0 1\n");
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        unsigned frames = frames_until(0.2f, 25);
        EXPECT_EQ(tga_files_in(dir.file("video")).size(), frames);
        for (unsigned i = 0; i < frames; i++) {
            std::string path = dir.file(frame_name(i));
            ASSERT_TRUE(exists(path)) << path;
            if (!compress) {
                // An 18-byte TGA header plus 3 bytes for each pixel of the 256x128 render area: 18
                // + 98304 = 98322 bytes.
                EXPECT_EQ(file_size(path), 18 + 256 * 128 * 3) << path;
            }
            /* an opaque black fader covers the loading screen */
            EXPECT_TRUE(picture_of(path, 256, 128, Rgb{0, 0, 0}));
        }
    }
}

TEST(Capture, WithoutAVideoFolderRecordingWritesNothing) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + "record 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Warning: record 1 without a video/ folder: no frame is written\n");
    // The program does not create the folder on its own.
    EXPECT_FALSE(exists(dir.file("video")));
    // Looks in the demo folder itself, where the loading section's two pictures are the only TGA
    // files.
    EXPECT_EQ(tga_files_in(dir.path()).size(), 2u) << "only the loading pictures";
}

/* A full disk, as a file size limit on the program: no frame fits, none is
 * left cut short or empty, the first failure is reported once, and the demo
 * plays to its end. */
TEST(Capture, FramesThatCannotBeWrittenWholeLeaveNoFile) {
    DemoDir dir;
    ASSERT_EQ(mkdir(dir.file("video").c_str(), 0755), 0);
    dir.write("s.txt",
              e2e_windowed() + "record 1\nrecord_fps 25\n" + e2e_loadingSection(dir, 0, 0.2f));
    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    // 40000 bytes is below the 98322 of one raw frame, so not even the first frame can be written
    // whole.
    limit.rlim_cur = 40000; /* a raw frame is 98322 bytes */
    // With SIGXFSZ ignored, a write past the limit fails with "File too large" instead of killing
    // the program; both the ignored signal and the limit carry over to the program the run starts.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    DemoRun run = dir.run("s.txt");
    // Restored straight after the run so the test process's own later writes are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(run.status, 0) << run.err;
    // A single line: later frames fail as well but are not reported again.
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

static std::string window_title(void) {
    // One title shared by the script's demo_name line and the key typing, which finds the window
    // by it.
    return e2e_windowTitle("CaptureUnderTest");
}

static void type_keys(const std::string &keys) {
    // An ASSERT here returns from this helper only; the failure still marks the test.
    ASSERT_TRUE(e2e_typeKeys(window_title(), keys)) << "no window " << window_title();
}

TEST(Capture, KeySWritesTheWindowIntoTheFirstFreeScreenFile) {
    DemoDir dir;
    // With these two names taken, screen01 and screen03 are the first free ones for the two
    // presses of s.
    dir.write("screen00.tga", "x");
    dir.write("screen02.tga", "x");
    dir.write("s.txt", "demo_name " + window_title() + "\n" + e2e_windowed() + "compress_tga 1\n" +
                           e2e_loadingSection(dir, 0, 30));
    /* a key between the two: SDL takes a release and a press of one key that
     * it reads together for auto-repeat and drops both */
    DemoRun run = dir.runDriven("s.txt", [](pid_t) { type_keys("s a s Escape"); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char *name : {"screen01.tga", "screen03.tga"}) {
        std::string path = dir.file(name);
        ASSERT_TRUE(exists(path)) << name;
        SDL_Surface *surface = IMG_Load(path.c_str());
        ASSERT_TRUE(surface) << name << ": " << IMG_GetError();
        // The screenshot holds the whole 320x240 window, not the 256x128 area that recorded frames
        // hold.
        EXPECT_EQ(surface->w, 320);
        EXPECT_EQ(surface->h, 240);
        SDL_FreeSurface(surface);
    }
    // Still one byte each: names already taken are skipped, not overwritten.
    EXPECT_EQ(file_size(dir.file("screen00.tga")), 1);
    EXPECT_EQ(file_size(dir.file("screen02.tga")), 1);
    // Only two screenshots: the a typed between the presses wrote none.
    EXPECT_FALSE(exists(dir.file("screen04.tga")));
}

TEST(Capture, ALoopingRecordingStartsItsNumbersAgain) {
    DemoDir dir;
    ASSERT_EQ(mkdir(dir.file("video").c_str(), 0755), 0);
    dir.write("s.txt", "demo_name " + window_title() + "\n" + e2e_windowed() +
                           "record 1\nrecord_fps 25\nloop 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.runDriven("s.txt", [](pid_t pid) {
        // Returns once the key reaches the window, which shows the program is up.
        type_keys("a"); /* the window is up */
        sleep(2);       /* a pass takes a fraction of that */
        kill(pid, SIGTERM);
    });
    // Status 0 shows that SIGTERM ends the program as a normal exit.
    EXPECT_EQ(run.status, 0) << run.err;
    unsigned frames = frames_until(0.2f, 25);
    // A later pass reuses the names from 00000000 on, so the folder holds one pass's frames
    // however many passes ran.
    EXPECT_EQ(tga_files_in(dir.file("video")).size(), frames);
    EXPECT_TRUE(exists(dir.file(frame_name(frames - 1))));
}
