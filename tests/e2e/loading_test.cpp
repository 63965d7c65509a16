/*
 * loading_test.cpp - the loading section as a user meets it: its input
 * errors from the real program, and, when it lies in the played range, its
 * screen on the recorded frames (images upright, the fade and the bar at the
 * progress that loading reached), decoded with SDL_image.
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

/* A recorded frame: the 256x128 render area, y from the bottom as OpenGL
 * counts it. */
struct Frame {
    Image image;
    Rgb at(int x, int y) const {
        return image.at(x, image.height - 1 - y);
    }
};

Frame read_frame(const DemoDir &dir, int number) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", number);
    return {image_load(dir.file(name))};
}

/* A 4x4 TGA, stored bottom row first, whose upper half is `top`. */
void write_halves(const std::string &path, const Rgb &top, const Rgb &bottom) {
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = 4;
    data[14] = 4;
    data[16] = 24;
    for (int row = 0; row < 4; row++) {
        const Rgb &c = row < 2 ? bottom : top;
        for (int x = 0; x < 4; x++) {
            data.push_back((char)c.b);
            data.push_back((char)c.g);
            data.push_back((char)c.r);
        }
    }
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(data.data(), 1, data.size(), out);
    fclose(out);
}

/* The bar in the 256x128 render area: from column 38.4, 179.2 columns when
 * full; its middle row is 24. */
const float barLeft = 0.15f * 256;
const float barSpan = 0.7f * 256;
const int barRow = 24;

int green_columns(const Frame &frame) {
    int count = 0;
    for (int x = 0; x < frame.image.width; x++)
        count += near_colour(frame.at(x, barRow), {0, 255, 0}, 8) ? 1 : 0;
    return count;
}

std::string recording(void) {
    return e2e_windowed() + "record 1\nrecord_fps 10\n";
}

} // namespace

TEST(LoadingSection, OnTheTimelineItsScreenIsTheRecordedFrame) {
    DemoDir dir;
    dir.write("video/.keep", "");
    write_halves(dir.file("back.tga"), {255, 0, 0}, {0, 0, 255});
    write_halves(dir.file("front.tga"), {255, 255, 255}, {0, 0, 0});
    /* The loading section alone: 1 type and 1 section counted, and its own
     * second load the one step done, so the screen shows p = 1/2. */
    dir.write("s.txt", recording() + "[loading]\nstart 0\nend 0.35\nparam 0 1 0 1\n"
                                     "string back.tga\nstring front.tga\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    for (int number = 0; number < 3; number++) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Frame frame = read_frame(dir, number);
        ASSERT_EQ(frame.image.width, 256);
        ASSERT_EQ(frame.image.height, 128);
        /* Upright: the background's upper half is red; the white upper half
         * of the foreground lies over it at half opacity, its black lower
         * half over blue. */
        EXPECT_TRUE(near_colour(frame.at(128, 98), {255, 128, 128}));
        EXPECT_TRUE(near_colour(frame.at(128, 34), {0, 0, 128}));
        EXPECT_NEAR(green_columns(frame), barSpan * 0.5f, 1.0);
        EXPECT_TRUE(near_colour(frame.at((int)barLeft + 2, barRow), {0, 255, 0}));
        /* The outline closes the empty half at its right end. */
        EXPECT_TRUE(near_colour(frame.at((int)(barLeft + barSpan) - 1, barRow), {0, 0, 0}, 8) ||
                    near_colour(frame.at((int)(barLeft + barSpan), barRow), {0, 0, 0}, 8));
    }
}

TEST(LoadingSection, WithOtherSectionsInRangeTheBarStopsAtFourteenFifteenths) {
    DemoDir dir;
    dir.write("video/.keep", "");
    std::string script = recording() + "demo_end 1.5\n" + e2e_loadingSection(dir, 0, 0.35f);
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

    Frame frame = read_frame(dir, 1);
    ASSERT_EQ(frame.image.width, 256);
    int white = 0;
    for (int x = 0; x < frame.image.width; x++)
        white += near_colour(frame.at(x, barRow), {255, 255, 255}, 2) ? 1 : 0;
    /* The images (grey 64 and white at p = 14/15) give 242 beside the bar. */
    EXPECT_TRUE(near_colour(frame.at(128, 80), {242, 242, 242}));
    EXPECT_NEAR(white, barSpan * 14.0f / 15.0f, 1.0);
}

TEST(LoadingSection, WrongInputsStopWithTheirMessages) {
    struct Case {
        const char *block;
        const char *message;
    };
    const Case cases[] = {
        {"param 1 1 1\nstring a.tga\nstring b.tga\n",
         "Script: four floats are needed in loading section"},
        {"param 1 1 1 1 1\nstring a.tga\n", "Script: four floats are needed in loading section"},
        {"param 1 1 1 1\nstring a.tga\n", "Script: two strings are needed in loading section"},
        {"param 1 1 1 1\nstring a.tga\nstring b.tga\nstring a.tga\n",
         "Script: two strings are needed in loading section"},
        {"param 1 1 1 1\nstring a.tga\nstring absent.tga\n",
         "Error loading texture absent.tga: cannot read the file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        DemoDir dir;
        e2e_writeTga(dir.file("a.tga"), 2, 2, 10, 20, 30);
        e2e_writeTga(dir.file("b.tga"), 2, 2, 10, 20, 30);
        /* Outside the played range: the kernel still loads it first. */
        dir.write("s.txt", e2e_windowed() + "demo_start 5\n[loading]\nstart 0\nend 1\n" + c.block);
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(e2e_withoutPlace(run.err), c.message);
        EXPECT_EQ(run.out, "");
    }
}
