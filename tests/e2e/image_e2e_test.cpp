/*
 * image_e2e_test.cpp - the picture sections in whole runs of the program: a
 * background fading in over another, a 3D image seen through a camera
 * section, both on recorded frames decoded with SDL_image. The messages that
 * refuse their inputs are checked in process (tests/gl/image_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace image_e2e_test {

namespace {

const Rgb RED = {255, 0, 0}, GREEN = {0, 255, 0}, BLUE = {0, 0, 255}, WHITE = {255, 255, 255};
const Rgb NAVY = {0, 0, 200};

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
    return e2e_windowed() + e2e_recording(dir, 16) + e2e_loadingSection(dir, 0, 0.01f);
}

} // namespace

TEST(ImageSections, BackgroundFadesInOverAnotherUprightAndStretched) {
    DemoDir dir;
    tga_fill(dir.file("navy.tga"), 64, 32, NAVY);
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
        Image frame = dir.frame(number);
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
    tga_fill(dir.file("navy.tga"), 64, 32, NAVY);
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
        Image frame = dir.frame(number);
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

}  // namespace image_e2e_test
