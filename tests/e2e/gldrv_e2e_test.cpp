/*
 * gldrv_e2e_test.cpp - the OpenGL driver seen from outside: the driver
 * information on standard output, a window larger than the screen and a
 * full-screen run. The sizes it refuses before the window opens are checked
 * in process (tests/gl/gldrv_test.cpp).
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace gldrv_e2e_test {

namespace {

std::string script(const DemoDir &dir, const std::string &globals) {
    return e2e_windowed() + globals + e2e_recording(dir, 25) + e2e_loadingSection(dir, 0, 0.1f);
}

/* Consumes `literal` from the front of `text`. */
::testing::AssertionResult take(std::string &text, const std::string &literal) {
    if (text.compare(0, literal.size(), literal) != 0)
        return ::testing::AssertionFailure()
               << "expected \"" << literal << "\" before \"" << text.substr(0, 80) << "\"";
    text.erase(0, literal.size());
    return ::testing::AssertionSuccess();
}

/* Consumes one non-empty line and its line feed. */
::testing::AssertionResult take_line(std::string &text) {
    std::string::size_type end = text.find('\n');
    if (end == std::string::npos || end == 0)
        return ::testing::AssertionFailure()
               << "no text line before \"" << text.substr(0, 80) << "\"";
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
    ASSERT_TRUE(take(out, "\n// OpenGL driver information\n// ---------------------------\n\n"));
    ASSERT_TRUE(take(out, "vendor :\n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nrenderer :\n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nversion : \n"));
    ASSERT_TRUE(take_line(out));
    ASSERT_TRUE(take(out, "\nstandard extensions : \n"));
    ASSERT_TRUE(take_line(out));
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

/* Larger than the virtual screen (1280 x 1024) but within the limit. */
TEST(GlDriverRun, WindowLargerThanTheScreenPlays) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_width 2000\ngl_height 1200\n"));
    DemoRun run = dir.run("script.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST(GlDriverRun, FullScreenRunEndsNormally) {
    DemoDir dir;
    dir.write("script.txt", script(dir, "gl_fullscreen 1\ngl_width 800\ngl_height 600\n"));
    DemoRun run = dir.run("script.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace gldrv_e2e_test
