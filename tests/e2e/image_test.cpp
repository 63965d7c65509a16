/*
 * image_test.cpp - the picture sections in whole runs of the program: a
 * background fading in over another, a 3D image seen through a camera
 * section, both on recorded frames decoded with SDL_image; and the messages
 * that refuse their inputs.
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const Rgb RED = {255, 0, 0}, GREEN = {0, 255, 0}, BLUE = {0, 0, 255}, WHITE = {255, 255, 255};
const Rgb NAVY = {0, 0, 200};

Image read_frame(const DemoDir &dir, int number) {
    char name[32];
    snprintf(name, sizeof name, "video/%08d.tga", number);
    Image frame = image_load(dir.file(name));
    if (frame.empty())
        ADD_FAILURE() << "cannot decode frame " << number;
    return frame;
}

/* A 4 x 4 picture: red and green quarters on top, blue and white below. */
void write_quarters(const DemoDir &dir, const std::string &name) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            pixels.push_back(y < 2 ? (x < 2 ? RED : GREEN) : (x < 2 ? BLUE : WHITE));
    tga_write(dir.file(name), 4, 4, pixels);
}

Rgb mix(const Rgb &from, const Rgb &to, float t) {
    return {(int)lroundf(from.r + (to.r - from.r) * t), (int)lroundf(from.g + (to.g - from.g) * t),
            (int)lroundf(from.b + (to.b - from.b) * t)};
}

/* Recorded at 16 frames a second: frame n is drawn at time n / 16 exactly. */
std::string recording(const DemoDir &dir) {
    dir.write("video/.keep", "");
    return e2e_windowed() + "record 1\nrecord_fps 16\n" + e2e_loadingSection(dir, 0, 0.01f);
}

} // namespace

TEST(ImageSections, BackgroundFadesInOverAnotherUprightAndStretched) {
    DemoDir dir;
    e2e_writeTga(dir.file("navy.tga"), 64, 32, 0, 0, 200);
    write_quarters(dir, "quarters.tga");
    dir.write("s.txt", recording(dir) +
                           "[genBackground]\nstart 0\nend 1\nlayer 1\nparam 1 1 2 1 7 0 0\n"
                           "string navy.tga\n"
                           "[genBackground]\nstart 0\nend 1\nlayer 2\nparam 0 1 8 9 7 0 0\n"
                           "string quarters.tga\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    for (int number : {1, 8, 12}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Image frame = read_frame(dir, number);
        ASSERT_EQ(frame.width, 256);
        ASSERT_EQ(frame.height, 128);
        float t = number / 16.0f;
        /* Rows from the top: the picture's top row is at the top. */
        EXPECT_TRUE(near_colour(frame.at(64, 32), mix(NAVY, RED, t)));
        EXPECT_TRUE(near_colour(frame.at(192, 32), mix(NAVY, GREEN, t)));
        EXPECT_TRUE(near_colour(frame.at(64, 96), mix(NAVY, BLUE, t)));
        EXPECT_TRUE(near_colour(frame.at(192, 96), mix(NAVY, WHITE, t)));
    }
}

TEST(ImageSections, ImageStandsInTheCamerasViewAtItsSplinesSize) {
    DemoDir dir;
    e2e_writeTga(dir.file("navy.tga"), 64, 32, 0, 0, 200);
    /* 64 x 32 pixels, the top half red: 3.2 x 1.6 units at scale 0.05. */
    std::vector<Rgb> pixels;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
            pixels.push_back(y < 16 ? RED : BLUE);
    tga_write(dir.file("halves.tga"), 64, 32, pixels);
    /* The camera at (0, 0, 6) looks at the origin, 60 degrees high, 16:9:
     * the image spans about +-33 pixels across and +-15 down the middle. */
    dir.write("camera.spl", "0 0 6 0 0 0 0 0 0 60 0.1 100\n");
    dir.write("image.spl", "0.05 0.05 1 0 0 0 0 0 0\n");
    dir.write("s.txt", recording(dir) +
                           "[genCamera]\nstart 0\nend 0.5\nlayer 0\nspline camera.spl 0.5\n"
                           "[genBackground]\nstart 0\nend 0.5\nlayer 1\nparam 1 1 2 1 7 0 0\n"
                           "string navy.tga\n"
                           "[gen3Dimage]\nstart 0\nend 0.5\nlayer 2\nparam 1 1 8 9 7 0 0\n"
                           "string halves.tga\nspline image.spl 0.5\n");
    DemoRun run = dir.run("s.txt");
    ASSERT_EQ(run.status, 0) << run.err;

    for (int number : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Image frame = read_frame(dir, number);
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(near_colour(frame.at(128 - 28, 64 - 10), RED));
        EXPECT_TRUE(near_colour(frame.at(128 + 28, 64 - 10), RED));
        EXPECT_TRUE(near_colour(frame.at(128 - 28, 64 + 10), BLUE));
        EXPECT_TRUE(near_colour(frame.at(128 + 28, 64 + 10), BLUE));
        for (int dx : {-40, 40})
            EXPECT_TRUE(near_colour(frame.at(128 + dx, 64), NAVY)) << dx;
        for (int dy : {-20, 20})
            EXPECT_TRUE(near_colour(frame.at(128, 64 + dy), NAVY)) << dy;
    }
}

TEST(ImageSections, MissingInputsStopAtLoad) {
    struct Case {
        const char *block;
        const char *message;
    };
    const Case cases[] = {
        {"[gen3Dimage]\nparam 1 1 8 9 7 0 0\n",
         "gen3Dimage: A string pointing to a texture needed"},
        {"[gen3Dimage]\nparam 1 1 8 9 7 0 0\nstring p.tga\nspline short.spl 1\n",
         "Spline: 'short.spl' has 8 channels, 9 are needed"},
        {"[genBackground]\nparam 1 1 8 9 7 0 0\nstring p.tga\nstring p.tga\n",
         "genBackground: A string pointing to a texture needed"},
        {"[genBackground]\nparam 1 1 8 9 7 0\nstring p.tga\n",
         "genBackground: Seven floats are needed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block);
        DemoDir dir;
        e2e_writeTga(dir.file("p.tga"), 4, 4, 1, 2, 3);
        dir.write("short.spl", "1 1 1 0 0 0 0 0\n");
        DemoRun run = e2e_runSection(dir, c.block);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(e2e_withoutPlace(run.err), c.message);
    }
}
