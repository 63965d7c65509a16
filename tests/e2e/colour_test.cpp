/*
 * colour_test.cpp - the colour post effects on recorded frames of the real
 * program, decoded with SDL_image, and their parameter errors.
 *
 * The picture under the effects is the loading section on the timeline (its
 * grey and white images with a white bar in a black outline) tinted by a
 * constant half-opaque fader: three distinct colours. It does not change
 * from frame to frame, so a frame before an effect starts is the reference
 * for the frames after.
 */
#include "support/run_demo.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Channels as ints from 0 to 255, so differences and 255 - x need no casts.
struct Rgb {
    int r, g, b;
};

/* A recorded frame: the 256x128 render area as RGB rows, top row first. */
struct Frame {
    // Zero sizes with no bytes mean the file could not be loaded or converted.
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Loads video/NNNNNNNN.tga for the frame number and returns its pixels as packed bytes in R, G, B
// order.
Frame read_frame(const DemoDir &dir, int number) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", number);
    Frame frame;
    SDL_Surface *image = IMG_Load(dir.file(name).c_str());
    if (!image)
        return frame;
    // The masks and shifts depend on byte order so that in memory the bytes always come R, G, B:
    // on a little-endian machine red is the lowest byte, mask 0x0000FF with shift 0.
    SDL_PixelFormat rgb = {};
    rgb.BitsPerPixel = 24;
    rgb.BytesPerPixel = 3;
    rgb.Rmask = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0x0000FF : 0xFF0000;
    rgb.Gmask = 0x00FF00;
    rgb.Bmask = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0xFF0000 : 0x0000FF;
    rgb.Rshift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 16;
    rgb.Gshift = 8;
    rgb.Bshift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 16 : 0;
    SDL_Surface *converted = SDL_ConvertSurface(image, &rgb, SDL_SWSURFACE);
    SDL_FreeSurface(image);
    if (!converted)
        return frame;
    frame.width = converted->w;
    frame.height = converted->h;
    for (int y = 0; y < converted->h; y++) {
        // Rows may be padded out to pitch, so only width * 3 bytes of each row are copied.
        const unsigned char *row = (const unsigned char *)converted->pixels + y * converted->pitch;
        frame.rgb.insert(frame.rgb.end(), row, row + converted->w * 3);
    }
    SDL_FreeSurface(converted);
    return frame;
}

/* Every pixel of `after` against `expected(pixel of before)`. */
::testing::AssertionResult every_pixel(const Frame &before, const Frame &after,
                                       const std::function<Rgb(const Rgb &)> &expected,
                                       int tolerance = 3) {
    // An unreadable reference or frames of different sizes fail outright, before any pixel is
    // compared.
    if (before.rgb.empty() || before.rgb.size() != after.rgb.size())
        return ::testing::AssertionFailure() << "frames missing or of different sizes";
    int misses = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    // Steps three bytes, one pixel, at a time; the tolerance is per channel, so (103, 97, 100)
    // passes against (100, 100, 100) at 3.
    for (size_t i = 0; i < before.rgb.size(); i += 3) {
        Rgb in = {before.rgb[i], before.rgb[i + 1], before.rgb[i + 2]};
        Rgb got = {after.rgb[i], after.rgb[i + 1], after.rgb[i + 2]};
        Rgb want = expected(in);
        if (abs(got.r - want.r) > tolerance || abs(got.g - want.g) > tolerance ||
            abs(got.b - want.b) > tolerance) {
            // Every miss is counted but only the first three are described, which keeps the
            // message short.
            if (misses++ < 3)
                result << "pixel " << i / 3 << ": (" << in.r << ", " << in.g << ", " << in.b
                       << ") became (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                       << want.r << ", " << want.g << ", " << want.b << "); ";
        }
    }
    if (misses == 0)
        return ::testing::AssertionSuccess();
    return result << misses << " pixels differ";
}

/* Recorded at 10 frames a second: frame n is drawn at time n / 10. */
std::string picture(const DemoDir &dir) {
    // Frames are 0.1 s apart, so frame 2 at 0.2 s comes before every effect the tests add from 0.3
    // s.
    return e2e_windowed() + "record 1\nrecord_fps 10\n" + e2e_loadingSection(dir, 0, 0.95f) +
           "[efxFader]\nstart 0\nend 0.95\nlayer 1\nparam 1 0.3 0 0.5 1 0.3 0 0.5\n";
}

DemoRun record(const DemoDir &dir, const std::string &effects) {
    // Puts a file into video/ so the folder exists for the recording; its name does not end in
    // .tga.
    dir.write("video/.keep", "");
    dir.write("s.txt", picture(dir) + effects);
    return dir.run("s.txt");
}

int distinct_colours(const Frame &frame) {
    std::vector<long> seen;
    for (size_t i = 0; i < frame.rgb.size(); i += 3) {
        // Packs a pixel into one 24-bit number: (1, 2, 3) gives 0x010203.
        long c = frame.rgb[i] << 16 | frame.rgb[i + 1] << 8 | frame.rgb[i + 2];
        bool found = false;
        for (long s : seen)
            found = found || s == c;
        // Collection stops at 16, so the result is at most 16; the tests only need 3 or more.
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

    // Frame 2, drawn at 0.2 s, shows the picture before the fader starts at 0.3 s.
    Frame reference = read_frame(dir, 2);
    ASSERT_EQ(reference.width, 256);
    ASSERT_EQ(reference.height, 128);
    ASSERT_GE(distinct_colours(reference), 3);

    struct Step {
        int frame;
        float t; /* of the fader's life */
    };
    // Frames 3, 6 and 8 are at 0.3, 0.6 and 0.8 s; for frame 6, (0.6 - 0.3) / 0.6 = 0.5 of the
    // fader's life, so a channel of 200 should come out as 100.
    for (const Step &step : {Step{3, 0.0f}, Step{6, 0.5f}, Step{8, 5.0f / 6.0f}}) {
        SCOPED_TRACE(::testing::Message() << "frame " << step.frame);
        float keep = 1.0f - step.t;
        EXPECT_TRUE(every_pixel(reference, read_frame(dir, step.frame), [keep](const Rgb &in) {
            return Rgb{(int)lroundf(in.r * keep), (int)lroundf(in.g * keep),
                       (int)lroundf(in.b * keep)};
        }));
    }
}

TEST(ColourEffects, BlackAndWhiteAtFullOpacityGivesEqualChannels) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxBlackWhite]\nstart 0.3\nend 0.9\nlayer 2\nparam 1 1\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Frame reference = read_frame(dir, 2);
    ASSERT_GE(distinct_colours(reference), 3);
    // All three frames lie inside the effect's 0.3 to 0.9 s.
    for (int number : {3, 5, 8}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        /* The grey of a luminance copy is the frame's red channel. */
        EXPECT_TRUE(every_pixel(reference, read_frame(dir, number), [](const Rgb &in) {
            return Rgb{in.r, in.r, in.r};
        }));
    }
}

TEST(ColourEffects, TwoInversesCancel) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxInverse]\nstart 0.3\nend 0.9\nlayer 2\n"
                              "[efxInverse]\nstart 0.6\nend 0.9\nlayer 3\nparam 0.5\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Frame reference = read_frame(dir, 2);
    ASSERT_GE(distinct_colours(reference), 3);
    // Frame 4, at 0.4 s, is under the first inverse only, so each channel becomes 255 minus
    // itself.
    EXPECT_TRUE(every_pixel(reference, read_frame(dir, 4), [](const Rgb &in) {
        return Rgb{255 - in.r, 255 - in.g, 255 - in.b};
    }));
    // Frame 7, at 0.7 s, is under both inverses, and inverting twice gives back the reference.
    EXPECT_TRUE(every_pixel(reference, read_frame(dir, 7), [](const Rgb &in) { return in; }));
}

TEST(ColourEffects, WrongParameterCountsStopAtLoad) {
    struct Case {
        const char *block;
        const char *message;
    };
    // Each fader case gives a parameter count other than eight, each black-and-white case one
    // other than two.
    const Case cases[] = {
        {"[efxFader]\nparam 0 0 0 0\nparam 0 0 0\n", "Eight floats needed in fader"},
        {"[efxFader]\nparam 0 0 0 0 0 0 0 0 0\n", "Eight floats needed in fader"},
        {"[efxBlackWhite]\nparam 1\n", "Two floats needed in black & white"},
        {"[efxBlackWhite]\nparam 1 1 1\n", "Two floats needed in black & white"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        DemoDir dir;
        dir.write("s.txt",
                  e2e_windowed() + e2e_loadingSection(dir, 0, 1) + c.block + "start 0\nend 1\n");
        DemoRun run = dir.run("s.txt");
        // Status 255, the exact message and an empty stdout show the load stops at the first
        // parameter error.
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}
