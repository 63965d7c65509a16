/*
 * gldrv_test.cpp - the OpenGL driver seen from outside: the driver
 * information on standard output, the render area that must fit in the
 * window, and a full-screen run.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a windowed script with `globals` placed after the windowed defaults, with recording on
// and a loading section from 0 to 0.1 seconds; the cases below show the defaults as a 320x240
// window with a 256x128 render area.
std::string script(const DemoDir &dir, const std::string &globals) {
    dir.write("video/.keep", ""); /* the fixed clock, without the warning of no folder */
    return e2e_windowed() + globals + "record 1\n" + e2e_loadingSection(dir, 0, 0.1f);
}

/* Consumes `literal` from the front of `text`. */
::testing::AssertionResult take(std::string &text, const std::string &literal) {
    // Comparing from position 0 never throws: a `text` shorter than `literal` just compares
    // unequal and fails.
    if (text.compare(0, literal.size(), literal) != 0)
        return ::testing::AssertionFailure()
               << "expected \"" << literal << "\" before \"" << text.substr(0, 80) << "\"";
    text.erase(0, literal.size());
    return ::testing::AssertionSuccess();
}

/* Consumes one non-empty line and its line feed. */
::testing::AssertionResult take_line(std::string &text) {
    std::string::size_type end = text.find('\n');
    // A missing line feed and an empty line (end 0) both fail, so each driver value must have some
    // text.
    if (end == std::string::npos || end == 0)
        return ::testing::AssertionFailure()
               << "no text line before \"" << text.substr(0, 80) << "\"";
    // end + 1 removes the line feed too, leaving `text` at the start of the next literal.
    text.erase(0, end + 1);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(GlDriverRun, InfoPrintsTheSevenPiecesFirst) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_info 1\n"));
    DemoRun run = dir.run("script.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::string out = run.out;
    // Every take consumes from the front, so the pieces must appear in exactly this order with
    // nothing between them.
    ASSERT_TRUE(take(out, "\n// OpenGL driver information\n// ---------------------------\n\n"));
    ASSERT_TRUE(take(out, "vendor :\n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nrenderer :\n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nversion : \n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nstandard extensions : \n"));
    ASSERT_TRUE(take_line(out));
    // One blank line closes the information; anything after it fails the check below.
    ASSERT_TRUE(take(out, "\n"));
    EXPECT_EQ(out, "");
}

TEST(GlDriverRun, NoInfoPrintsNothing) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_info 0\n"));
    DemoRun run = dir.run("script.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(GlDriverRun, RenderAreaMustFitInTheWindow) {
    struct Case {
        const char *globals;
        int status;
        const char *err;
    };
    // A render area the exact size of the window plays (320x240), one pixel more in either side is
    // refused, and zero or negative sizes are refused too; the message must match standard error
    // exactly.
    const Case cases[] = {
        {"gl_rttWidth 320\ngl_rttHeight 240\n", 0, ""},
        {"gl_rttWidth 321\n", 255, "Render area 321x128 does not fit in the 320x240 window"},
        {"gl_rttHeight 241\n", 255, "Render area 256x241 does not fit in the 320x240 window"},
        {"gl_width 640\ngl_height 480\ngl_rttWidth 512\ngl_rttHeight 512\n", 255,
         "Render area 512x512 does not fit in the 640x480 window"},
        {"gl_rttWidth 0\n", 255, "Render area 0x128 does not fit in the 320x240 window"},
        {"gl_rttHeight -4\n", 255, "Render area 256x-4 does not fit in the 320x240 window"},
        {"gl_width 0\ngl_height 0\n", 255, "Render area 256x128 does not fit in the 0x0 window"},
        /* beyond the largest viewport, stopped before the video mode is set */
        {"gl_width 65536\n", 255, "Window 65536x240 is larger than 16384 pixels a side"},
        {"gl_height 16385\n", 255, "Window 320x16385 is larger than 16384 pixels a side"},
    };
    // Each case gets a fresh directory, so no video folder or script carries over between runs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.globals);
        DemoDir dir;
        dir.write("script.txt", script(dir, c.globals));
        DemoRun run = dir.run("script.txt");
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
}

/* Larger than the virtual screen (1280 x 1024) but within the limit. */
TEST(GlDriverRun, WindowLargerThanTheScreenPlays) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_width 2000\ngl_height 1200\n"));
    DemoRun run = dir.run("script.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A full-screen run is judged only by its status and an empty standard error.
TEST(GlDriverRun, FullScreenRunEndsNormally) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_fullscreen 1\ngl_width 800\ngl_height 600\n"));
    DemoRun run = dir.run("script.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}
