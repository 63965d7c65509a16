/*
 * colour_e2e_test.cpp - the colour post effects on recorded frames of the real
 * program, decoded with SDL_image.
 *
 * The picture under the effects is the loading section on the timeline (its
 * grey and white images with a white bar in a black outline) tinted by a
 * constant half-opaque fader: three distinct colours. It does not change
 * from frame to frame, so a frame before an effect starts is the reference
 * for the frames after. Their parameter errors are checked in process
 * (tests/gl/colour_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace colour_e2e_test {

namespace {

/* Every pixel of `after` against `expected(pixel of before)`. */
::testing::AssertionResult every_pixel(const Image &before, const Image &after,
                                       const std::function<Rgb(const Rgb &)> &expected,
                                       int tolerance = 3) {
    if (before.empty() || before.pixels.size() != after.pixels.size())
        return ::testing::AssertionFailure() << "frames missing or of different sizes";
    int misses = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (size_t i = 0; i < before.pixels.size(); i++) {
        const Rgb &in = before.pixels[i];
        ::testing::AssertionResult near = near_colour(after.pixels[i], expected(in), tolerance);
        if (!near && misses++ < 3)
            result << "pixel " << i << " from (" << in.r << ", " << in.g << ", " << in.b
                   << "): " << near.message() << "; ";
    }
    if (misses == 0)
        return ::testing::AssertionSuccess();
    return result << misses << " pixels differ";
}

/* Recorded at 10 frames a second: frame n is drawn at time n / 10. */
std::string picture(const DemoDir &dir) {
    return e2e_windowed() + e2e_recording(dir, 10) + e2e_loadingSection(dir, 0, 0.95f) +
           "[efxFader]\nstart 0\nend 0.95\nlayer 1\nparam 1 0.3 0 0.5 1 0.3 0 0.5\n";
}

DemoRun record(const DemoDir &dir, const std::string &effects) {
    dir.write("s.txt", picture(dir) + effects);
    return dir.run("s.txt");
}

int distinct_colours(const Image &frame) {
    std::vector<long> seen;
    for (const Rgb &p : frame.pixels) {
        long c = p.r << 16 | p.g << 8 | p.b;
        bool found = false;
        for (long s : seen)
            found = found || s == c;
        if (!found && seen.size() < 16)
            seen.push_back(c);
    }
    return (int)seen.size();
}

} // namespace

TEST(ColourEffects, BlackFaderHalvesTheFrameAtHalfItsDuration) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxFader]\nstart 0.3\nend 0.9\nlayer 2\nparam 0 0 0 0 0 0 0 1\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Image reference = dir.frame(2);
    ASSERT_EQ(reference.width, 256);
    ASSERT_EQ(reference.height, 128);
    ASSERT_GE(distinct_colours(reference), 3);

    struct Step {
        int frame;
        float t; /* of the fader's life */
    };
    for (const Step &step : {Step{3, 0.0f}, Step{6, 0.5f}, Step{8, 5.0f / 6.0f}}) {
        SCOPED_TRACE(::testing::Message() << "frame " << step.frame);
        float keep = 1.0f - step.t;
        EXPECT_TRUE(every_pixel(reference, dir.frame(step.frame), [keep](const Rgb &in) {
            return Rgb{(int)lroundf(in.r * keep), (int)lroundf(in.g * keep),
                       (int)lroundf(in.b * keep)};
        }));
    }
}

TEST(ColourEffects, BlackAndWhiteAtFullOpacityGivesEqualChannels) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxBlackWhite]\nstart 0.3\nend 0.9\nlayer 2\nparam 1 1\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Image reference = dir.frame(2);
    ASSERT_GE(distinct_colours(reference), 3);
    for (int number : {3, 5, 8}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        /* The grey of a luminance copy is the frame's red channel. */
        EXPECT_TRUE(every_pixel(reference, dir.frame(number), [](const Rgb &in) {
            return Rgb{in.r, in.r, in.r};
        }));
    }
}

TEST(ColourEffects, TwoInversesCancel) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxInverse]\nstart 0.3\nend 0.9\nlayer 2\n"
                              "[efxInverse]\nstart 0.6\nend 0.9\nlayer 3\nparam 0.5\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Image reference = dir.frame(2);
    ASSERT_GE(distinct_colours(reference), 3);
    EXPECT_TRUE(every_pixel(reference, dir.frame(4), [](const Rgb &in) {
        return Rgb{255 - in.r, 255 - in.g, 255 - in.b};
    }));
    EXPECT_TRUE(every_pixel(reference, dir.frame(7), [](const Rgb &in) { return in; }));
}

}  // namespace colour_e2e_test
