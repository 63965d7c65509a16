/*
 * feedback_e2e_test.cpp - the radial blur and the repeat in whole runs of the
 * program, on recorded frames decoded with SDL_image: passes brightening a
 * grey frame, a repeated fade with gaps, a late start that shows the current
 * run at once, and repeats of types that no section of their own preloads.
 * The messages that refuse their inputs are checked in process
 * (tests/gl/feedback_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace feedback_e2e_test {

namespace {

/* Every pixel of the frame near one colour, but for the outermost four
 * rows and columns: clamped linear filtering blends a stretched picture's
 * edge texels with the texture border there. */
::testing::AssertionResult all_near(const Image &frame, const Rgb &want) {
    if (frame.empty())
        return ::testing::AssertionFailure() << "no frame";
    for (int y = 4; y < frame.height - 4; y += 7)
        for (int x = 4; x < frame.width - 4; x += 7) {
            ::testing::AssertionResult near = near_colour(frame.at(x, y), want);
            if (!near)
                return near << " at " << x << ", " << y;
        }
    return ::testing::AssertionSuccess();
}

/* Recorded at 16 frames a second (frame n at time n / 16, exactly in
 * binary) over a grey background of `level` from 0 to 4 seconds. */
std::string recording(const DemoDir &dir, int level, const char *globals = "") {
    tga_fill(dir.file("grey.tga"), 64, 32, grey_level(level));
    return e2e_windowed() + e2e_recording(dir, 16) + globals + e2e_loadingSection(dir, 0, 0.01f) +
           "[genBackground]\nstart 0\nend 4\nlayer 1\nparam 1 1 2 1 7 0 0\nstring grey.tga\n";
}

struct Expected {
    int frame;
    int level; /* of every pixel */
};

void expect_frames(const DemoDir &dir, const std::vector<Expected> &frames) {
    for (const Expected &e : frames)
        EXPECT_TRUE(all_near(dir.frame(e.frame), grey_level(e.level))) << "frame " << e.frame;
}

} // namespace

TEST(FeedbackEffects, RadialBlurPassesBrightenTheFrame) {
    DemoDir dir;
    /* Step 0: each pass adds the whole frame so far, weighted by alpha. */
    dir.write("s.txt", recording(dir, 20) + "[efxRadialBlur]\nstart 0.25\nend 0.5\nlayer 2\n"
                                            "param 2.5 1 0 1 0 0.5 0.5 0.5 0.5\n"
                                            "[efxRadialBlur]\nstart 0.75\nend 1\nlayer 2\n"
                                            "param 1 0.5 0 0.5 0 0.5 0.5 0.5 0.5\n"
                                            "[efxRadialBlur]\nstart 1.25\nend 1.5\nlayer 2\n"
                                            "param 0 1 0 1 0 0.5 0.5 0.5 0.5\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    expect_frames(dir, {{2, 20},
                        {5, 160},   /* 2.5 passes make three: 20 x 2 x 2 x 2 */
                        {13, 30},   /* one pass at alpha 0.5 */
                        {21, 20}}); /* no pass leaves the frame as it was */
}

TEST(FeedbackEffects, RepeatedFaderFadesEveryPeriodWithGapsBetween) {
    DemoDir dir;
    /* Period 0.5, runs of 0.25 from local time 0: a black fade over grey 200
     * in the first half of every half second, nothing in the second. */
    dir.write("s.txt", recording(dir, 200) +
                           "[efxRepeat]\nstart 0\nend 2\nlayer 2\nparam 0.5 0.25 0\n"
                           "param 0 0 0 0 0 0 0 1\nstring efxFader\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    expect_frames(dir, {{1, 150},
                        {2, 100},
                        {3, 50},
                        {5, 200},
                        {6, 200},
                        {7, 200},
                        {9, 150},
                        {10, 100},
                        {14, 200},
                        {25, 150},
                        {30, 200}});
}

TEST(FeedbackEffects, RepeatStartedLateShowsTheCurrentRunAtOnce) {
    DemoDir dir;
    dir.write("s.txt", recording(dir, 200, "demo_start 1.5\n") +
                           "[efxRepeat]\nstart 0\nend 3\nlayer 2\nparam 0.5 0.25 0\n"
                           "param 0 0 0 0 0 0 0 1\nstring efxFader\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    /* Frame 0 is drawn at 1.5, where the fourth run begins. */
    expect_frames(dir, {{0, 200}, {1, 150}, {2, 100}, {5, 200}, {9, 150}});
}

TEST(FeedbackEffects, RepeatsPreloadTheirInnerTypesThemselves) {
    DemoDir dir;
    /* No section of its own preloads black and white or the radial blur. */
    std::vector<Rgb> pixels;
    for (int i = 0; i < 16; i++)
        pixels.push_back(i < 8 ? Rgb{200, 40, 20} : Rgb{30, 220, 60});
    tga_write(dir.file("colours.tga"), 4, 4, pixels);
    dir.write("s.txt", recording(dir, 20) +
                           "[genBackground]\nstart 0\nend 0.5\nlayer 2\nparam 1 1 2 1 7 0 0\n"
                           "string colours.tga\n"
                           "[efxRepeat]\nstart 0\nend 0.5\nlayer 3\nparam 1 1 0 1 1\n"
                           "string efxBlackWhite\n"
                           "[efxRepeat]\nstart 1\nend 1.5\nlayer 3\nparam 1 1 0\n"
                           "param 1 1 0 1 0 0.5 0.5 0.5 0.5\nstring efxRadialBlur\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    /* A luminance copy takes the red channel as its grey. */
    Image bw = dir.frame(3);
    ASSERT_FALSE(bw.empty());
    EXPECT_TRUE(near_colour(bw.at(128, 40), grey_level(200)));
    EXPECT_TRUE(near_colour(bw.at(128, 88), grey_level(30)));
    expect_frames(dir, {{18, 40}});
}

}  // namespace feedback_e2e_test
