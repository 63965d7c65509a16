/*
 * capture_test.cpp - screenshots and recorded frames from a real frame
 * buffer: the picture drawn is the picture SDL_image reads from the file, for
 * render areas whose rows are not 4-byte aligned too; file names, taken
 * names, and files that cannot be written.
 */
#include "output/capture.h"
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "support/files.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace capture_test {

namespace {

/* A name in the folder, even a link to nothing. */
bool has_entry(const std::string &path) {
    // lstat does not follow links, so a link to a missing file still counts as an entry.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Counts names other than "." and "..". Returns -1 when the folder cannot be opened.
int entries_in(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return -1;
    int count = 0;
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            count++;
    closedir(dir);
    return count;
}

/* The lower-left width x height pixels of the read buffer, packed RGB. */
Bytes read_pixels(int width, int height) {
    Bytes rgb((size_t)width * height * 3);
    // Alignment 1 packs rows of width * 3 bytes with no padding. 4 is put back because the capture
    // test checks that the capture leaves the pack alignment at 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgb;
}

/* Fills the whole window with flat stretches and noise, drawn pixel-exact. */
Bytes paint_window(unsigned seed) {
    // Seeded, so each seed repeats its picture. Runs of 1 to 400 pixels are either one flat colour
    // or noise, which gives run-length packing both repeated and literal stretches.
    std::mt19937 random(seed);
    size_t n = (size_t)GLTEST_WIDTH * GLTEST_HEIGHT;
    Bytes rgb;
    while (rgb.size() < 3 * n) {
        size_t length = 1 + random() % 400;
        bool flat = random() % 2;
        uint8_t colour[3] = {(uint8_t)random(), (uint8_t)random(), (uint8_t)random()};
        for (size_t k = 0; k < length && rgb.size() < 3 * n; k++)
            for (int c = 0; c < 3; c++)
                rgb.push_back(flat ? colour[c] : (uint8_t)random());
    }
    // Identity matrices and a raster position of (-1, -1) put the first byte at pixel (0, 0). With
    // texturing and depth testing off, glDrawPixels writes the bytes as given.
    glViewport(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glRasterPos2f(-1.0f, -1.0f);
    // The bytes are tightly packed, so the unpack alignment must be 1. glFinish makes the drawing
    // land before any read.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(GLTEST_WIDTH, GLTEST_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glFinish();
    return rgb;
}

/* The lower-left corner of a window-sized picture. */
Bytes corner(const Bytes &window, int width, int height) {
    Bytes out;
    for (int y = 0; y < height; y++) {
        // Rows are bottom-up, as glReadPixels returns them. Each kept row is the first width * 3
        // bytes of a window row.
        auto row = window.begin() + (size_t)y * GLTEST_WIDTH * 3;
        out.insert(out.end(), row, row + (size_t)width * 3);
    }
    return out;
}

// Sizes must match; each byte may differ by up to `tolerance`.
bool near(const Bytes &a, const Bytes &b, int tolerance = 3) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

/* Runs each test in a fresh working directory and puts back what it changes. */
class CaptureTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        saved = glDriver;
        savedDemo = demoSystem;
        // The test works in a fresh directory under /tmp and keeps the old working directory in
        // home. Any failed step throws, so no test runs elsewhere.
        char pattern[] = "/tmp/capture-test-XXXXXX";
        if (!mkdtemp(pattern) || !getcwd(home, sizeof home) || chdir(pattern) != 0)
            throw std::runtime_error("no working directory");
        dir = pattern;
    }
    void TearDown() override {
        glDriver = saved;
        demoSystem = savedDemo;
        // Goes back home before deleting the directory. A failure is only reported, because
        // TearDown cannot fail the test.
        if (chdir(home) != 0 || system(("rm -rf '" + dir + "'").c_str()) != 0)
            fprintf(stderr, "could not clean %s\n", dir.c_str());
    }

    /* Checks a written file: header, size when raw, and every pixel. */
    void expect_picture(const std::string &path, int width, int height, int compress,
                        const Bytes &expected) {
        SCOPED_TRACE(path);
        Bytes file = read_file(path);
        ASSERT_GE(file.size(), 18u);
        // TGA header: byte 2 is image type 10 when run-length packed and 2 when raw. Width and
        // height are little-endian at 12 and 14, and byte 16 holds 24 bits per pixel.
        EXPECT_EQ(file[2], compress ? 10 : 2);
        EXPECT_EQ(file[12] | file[13] << 8, width);
        EXPECT_EQ(file[14] | file[15] << 8, height);
        EXPECT_EQ(file[16], 24);
        if (!compress) {
            // A raw picture is exactly the 18-byte header plus width * height * 3 bytes. A packed
            // picture's size depends on its content, so it is not checked.
            EXPECT_EQ(file.size(), 18u + (size_t)width * height * 3);
        }
        int w = 0, h = 0;
        Bytes decoded;
        ASSERT_TRUE(image_decodeRows(path, w, h, decoded)) << IMG_GetError();
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        // The decoded rows must equal the read pixels exactly.
        EXPECT_TRUE(decoded == expected) << "pixels differ from the frame buffer";
    }

    GlDriver saved;
    DemoSystem savedDemo;
    char home[4096];
    std::string dir;
};

/* ---------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------- */

TEST_F(CaptureTest, RecordsTheRenderAreaUnderTheFrameNumber) {
    // The video folder must exist beforehand; without it the capture writes nothing.
    ASSERT_EQ(mkdir("video", 0755), 0);
    const struct {
        int width, height;
        uint32_t frame;
        const char *name;
    } cases[] = {
        {GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, 0, "video/00000000.tga"},
        {101, 37, 7, "video/00000007.tga"}, /* rows of 303 bytes */
        {GLTEST_WIDTH, GLTEST_HEIGHT, 12345678, "video/12345678.tga"},
    };
    // Each capture gets a new seed, so a stale file cannot pass as the new one.
    unsigned seed = 1;
    for (auto c : cases) {
        for (int compress = 0; compress < 2; compress++) {
            glDriver.rttWidth = c.width;
            glDriver.rttHeight = c.height;
            demoSystem.compress_tga = compress;
            demoSystem.frameCount = c.frame;
            Bytes drawn = corner(paint_window(seed++), c.width, c.height);
            Bytes inBuffer = read_pixels(c.width, c.height);
            // First confirms the window holds the drawn picture, so any later difference comes
            // from the capture.
            ASSERT_TRUE(near(inBuffer, drawn)) << "the window does not show what was drawn";

            gldrv_capture();
            // The file is compared with the exact read-back, not with the drawn bytes, so the
            // capture must copy the buffer without change.
            expect_picture(c.name, c.width, c.height, compress, inBuffer);
            GLint alignment = 0;
            glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
            EXPECT_EQ(alignment, 4) << "pack alignment left changed";
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
    }
}

TEST_F(CaptureTest, ARestartedCountOverwritesTheFrame) {
    ASSERT_EQ(mkdir("video", 0755), 0);
    // The same frame number is captured twice, packed; the second picture must replace the first.
    demoSystem.frameCount = 3;
    demoSystem.compress_tga = 1;
    paint_window(10);
    gldrv_capture();
    paint_window(11);
    Bytes second = read_pixels(GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT);
    gldrv_capture();
    expect_picture("video/00000003.tga", GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, 1, second);
}

TEST_F(CaptureTest, WithoutAVideoFolderNothingIsWritten) {
    paint_window(4);
    for (uint32_t frame = 0; frame < 3; frame++) {
        demoSystem.frameCount = frame;
        gldrv_capture();
    }
    // Nothing at all may appear in the working directory, not even a temporary file.
    EXPECT_EQ(entries_in("."), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CaptureTest, AFrameThatCannotBeWrittenIsLostAlone) {
    ASSERT_EQ(mkdir("video", 0755), 0);
    // Frame 0 fails on write and frame 1 fails on create. Frame 2 must still be written, in both
    // modes.
    ASSERT_EQ(symlink("/dev/full", "video/00000000.tga"), 0); /* a full disk */
    ASSERT_EQ(mkdir("video/00000001.tga", 0755), 0);          /* cannot be created */
    for (int compress = 0; compress < 2; compress++) {
        demoSystem.compress_tga = compress;
        for (uint32_t frame = 0; frame < 3; frame++) {
            demoSystem.frameCount = frame;
            paint_window(20 + frame);
            gldrv_capture();
        }
        Bytes last = read_pixels(GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT);
        expect_picture("video/00000002.tga", GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, compress, last);
    }
}

/* A full disk, as a file size limit: no picture fits, and none is left cut
 * short, empty or under its temporary name; each kind reports at most once
 * (the exact line is checked on the real program). */
TEST_F(CaptureTest, PicturesThatCannotBeWrittenWholeLeaveNoFile) {
    ASSERT_EQ(mkdir("video", 0755), 0);
    demoSystem.compress_tga = 0;
    paint_window(50);
    // A 20000-byte file size limit acts as a full disk. SIGXFSZ is ignored so an oversized write
    // fails instead of killing the process.
    struct rlimit saved, limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 20000; /* below every raw picture here */
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    testing::internal::CaptureStderr();
    for (uint32_t frame = 0; frame < 3; frame++) {
        demoSystem.frameCount = frame;
        gldrv_capture();
    }
    gldrv_screenshot();
    gldrv_screenshot();
    std::string err = testing::internal::GetCapturedStderr();
    // The limit and the signal handler are put back before any expectation can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(entries_in("video"), 0);
    EXPECT_EQ(entries_in("."), 1) << "only the video folder";
    size_t lines = 0;
    for (char c : err)
        lines += c == '\n';
    // Three frames and two screenshots fail, but each kind may report once. The second frame and
    // the second screenshot must stay silent.
    EXPECT_LE(lines, 2u) << err;
    EXPECT_EQ(err.find("Capture: cannot write video/00000001.tga"), std::string::npos) << err;
    EXPECT_EQ(err.find("Capture: cannot write screen01.tga"), std::string::npos) << err;

    /* room again: the next picture is written whole */
    gldrv_screenshot();
    // The failed screenshots left nothing behind, so screen00.tga is still the first free name.
    EXPECT_TRUE(has_entry("screen00.tga"));
}

/* ---------------------------------------------------------------------------
 * Screenshots
 * ------------------------------------------------------------------------- */

void touch(const std::string &name) {
    // Writes one byte. A size of 1 later shows the file was not overwritten.
    std::ofstream(name) << "x";
}

TEST_F(CaptureTest, ScreenshotTakesTheFirstFreeNameAndTheWholeWindow) {
    // With 00, 01, 03 and 04 taken, the first free name is 02. Once 02 is written, the next free
    // name is 05.
    for (const char *name : {"screen00.tga", "screen01.tga", "screen03.tga", "screen04.tga"})
        touch(name);
    paint_window(30);
    Bytes window = read_pixels(GLTEST_WIDTH, GLTEST_HEIGHT);
    gldrv_screenshot();
    expect_picture("screen02.tga", GLTEST_WIDTH, GLTEST_HEIGHT, 0, window);

    demoSystem.compress_tga = 1;
    paint_window(31);
    window = read_pixels(GLTEST_WIDTH, GLTEST_HEIGHT);
    gldrv_screenshot();
    expect_picture("screen05.tga", GLTEST_WIDTH, GLTEST_HEIGHT, 1, window);

    for (const char *name : {"screen00.tga", "screen01.tga", "screen03.tga", "screen04.tga"})
        EXPECT_EQ(read_file(name).size(), 1u) << name << " was overwritten";
}

TEST_F(CaptureTest, ScreenshotWithEveryNameTakenWritesNothing) {
    char name[16];
    // Every two-digit name, screen00 to screen99, is taken. The screenshot must not write a
    // three-digit name or overwrite any of them.
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "screen%02d.tga", i);
        touch(name);
    }
    paint_window(40);
    gldrv_screenshot();
    EXPECT_EQ(entries_in("."), 100);
    EXPECT_FALSE(has_entry("screen100.tga"));
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "screen%02d.tga", i);
        ASSERT_EQ(read_file(name).size(), 1u) << name;
    }
}

} // namespace

}  // namespace capture_test
