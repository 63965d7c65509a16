/*
 * loading_e2e_test.cpp - the loading section as a user meets it: when it lies
 * in the played range, its screen on the recorded frames (images upright,
 * the fade and the bar at the progress that loading reached), decoded with
 * SDL_image. Its input errors are checked in process
 * (tests/gl/loading_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace loading_e2e_test {

namespace {

/* A 4x4 TGA whose upper half is `top`. */
void write_halves(const std::string &path, const Rgb &top, const Rgb &bottom) {
    std::vector<Rgb> pixels(16, bottom);
    std::fill(pixels.begin(), pixels.begin() + 8, top);
    tga_write(path, 4, 4, pixels);
}

/* The bar in the 256x128 render area: from column 38.4, 179.2 columns when
 * full; its middle row is 24. */
const float barLeft = 0.15f * 256;
const float barSpan = 0.7f * 256;
const int barRow = 24;

int green_columns(const Image &frame) {
    int count = 0;
    for (int x = 0; x < frame.width; x++)
        count += near_colour(frame.atGl(x, barRow), {0, 255, 0}, 8) ? 1 : 0;
    return count;
}

} // namespace

TEST(LoadingSection, OnTheTimelineItsScreenIsTheRecordedFrame) {
    DemoDir dir;
    write_halves(dir.file("back.tga"), {255, 0, 0}, {0, 0, 255});
    write_halves(dir.file("front.tga"), {255, 255, 255}, {0, 0, 0});
    /* The loading section alone: 1 type and 1 section counted, and its own
     * second load the one step done, so the screen shows p = 1/2. */
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 10) +
                           "[loading]\nstart 0\nend 0.35\nparam 0 1 0 1\n"
                           "string back.tga\nstring front.tga\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    for (int number = 0; number < 3; number++) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Image frame = dir.frame(number);
        ASSERT_EQ(frame.width, 256);
        ASSERT_EQ(frame.height, 128);
        /* Upright: the background's upper half is red; the white upper half
         * of the foreground lies over it at half opacity, its black lower
         * half over blue. */
        EXPECT_TRUE(near_colour(frame.atGl(128, 98), {255, 128, 128}));
        EXPECT_TRUE(near_colour(frame.atGl(128, 34), {0, 0, 128}));
        EXPECT_NEAR(green_columns(frame), barSpan * 0.5f, 1.0);
        EXPECT_TRUE(near_colour(frame.atGl((int)barLeft + 2, barRow), {0, 255, 0}));
        /* The outline closes the empty half at its right end. */
        EXPECT_TRUE(near_colour(frame.atGl((int)(barLeft + barSpan) - 1, barRow), {0, 0, 0}, 8) ||
                    near_colour(frame.atGl((int)(barLeft + barSpan), barRow), {0, 0, 0}, 8));
    }
}

TEST(LoadingSection, WithOtherSectionsInRangeTheBarStopsAtFourteenFifteenths) {
    DemoDir dir;
    std::string script = e2e_windowed() + e2e_recording(dir, 10) + "demo_end 1.5\n" +
                         e2e_loadingSection(dir, 0, 0.35f);
    /* 3 other types, 10 sections, all starting after the frames read. */
    for (int i = 0; i < 10; i++) {
        const char *blocks[3] = {"[efxFader]\nparam 0 0 0 0 0 0 0 0\n",
                                 "[efxBlackWhite]\nparam 0 0\n", "[efxInverse]\n"};
        script +=
            std::string(blocks[i % 3]) + "start 1\nend 1.2\nlayer " + std::to_string(i) + "\n";
    }
    dir.write("s.txt", script);
    /* e2e_loadingSection draws its bar white. */
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    Image frame = dir.frame(1);
    ASSERT_EQ(frame.width, 256);
    int white = 0;
    for (int x = 0; x < frame.width; x++)
        white += near_colour(frame.atGl(x, barRow), {255, 255, 255}, 2) ? 1 : 0;
    /* The images (grey 64 and white at p = 14/15) give 242 beside the bar. */
    EXPECT_TRUE(near_colour(frame.atGl(128, 80), {242, 242, 242}));
    EXPECT_NEAR(white, barSpan * 14.0f / 15.0f, 1.0);
}

}  // namespace loading_e2e_test
