/*
 * rays_particletex_test.cpp - gen3DRay and genParticletex in the real
 * program: recorded frames show the ray and the upright picture in their own
 * colours; a script with random-driven sections recorded twice gives the
 * same files byte for byte. The load errors are checked in process
 * (tests/unit/rays_test.cpp, tests/gl/particletex_test.cpp).
 *
 * A camera at (0, 0, 1) looks at the origin with a field of view of 90
 * degrees and a 4:3 aspect (gl_panoramic 0): in the plane z = 0 the render area
 * (256 x 128) spans -4/3 to 4/3 across and -1 to 1 up.
 */
#include "support/files.h"
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace rays_particletex_test {

namespace {

const std::vector<std::vector<Rgb>> kPicture = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}},
    {{0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {200, 100, 50}}};

/* A 24-bit TGA of `rows`, top row first. */
void write_picture(const DemoDir &dir, const std::string &name,
                   const std::vector<std::vector<Rgb>> &rows) {
    std::vector<Rgb> pixels;
    for (const std::vector<Rgb> &row : rows)
        pixels.insert(pixels.end(), row.begin(), row.end());
    tga_write(dir.file(name), (int)rows[0].size(), (int)rows.size(), pixels);
}

/* Recorded at 10 frames a second from 0 to 1. */
DemoRun record(const DemoDir &dir, const std::string &sections) {
    write_picture(dir, "picture.tga", kPicture);
    write_picture(dir, "sprite.tga", {{{255, 255, 255}, {255, 255, 255}}});
    dir.write("camera.spl", "0 0 1 0 0 0 0 0 0 90 0.1 100\n");
    dir.write("s.txt", e2e_windowed() + "gl_panoramic 0\n" + e2e_recording(dir, 10) +
                           e2e_loadingSection(dir, 0, 0.05f) +
                           "[genCamera]\nstart 0\nend 1\nlayer 0\nspline camera.spl\n" + sections);
    return dir.run("s.txt");
}

TEST(RaysAndParticlePicture, FramesShowTheRayAndTheUprightPicture) {
    DemoDir dir;
    dir.write("ray.spl", "-0.75 -0.49 0 0.75 -0.49 0 3 1 1 2\n");
    dir.write("green.spl", "0 1 0\n");
    /* Anchored, one segment: a straight green line at y = -0.49, whatever
     * the offsets. The picture: spacing 0.25, squares of 0.1, no scatter,
     * centred at (0, 0.25). */
    DemoRun run = record(dir, "[gen3DRay]\nstart 0\nend 1\nlayer 1\nparam 1 1\n"
                              "spline ray.spl\nspline green.spl\n"
                              "[genParticletex]\nstart 0\nend 1\nlayer 2\n"
                              "string picture.tga\nstring sprite.tga\n"
                              "param 0.25 0.05 1 0 0.25 0 1 1\n");
    ASSERT_EQ(run.status, 0) << run.err;

    Image frame = dir.frame(5);
    ASSERT_EQ(frame.width, 256);
    ASSERT_EQ(frame.height, 128);
    /* x from -4/3 to 4/3 over 256 pixels, y from 1 (top) to -1 over 128. */
    auto pixel = [&](float x, float y) {
        return frame.at((int)((x * 0.75f + 1) * 128), (int)((1 - y) * 64));
    };
    for (float x : {-0.6f, -0.2f, 0.3f, 0.7f}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(near_colour(pixel(x, -0.49f), {0, 255, 0}));
        EXPECT_TRUE(pixel(x, -0.75f).dark());
    }
    /* Column c at x = 0.25c - 0.5 (+1/256 off the pixel edge); row r at
     * y = 0.25 + 0.25 - 0.25r. */
    for (int row = 0; row < 2; row++)
        for (int column = 0; column < 4; column++) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << column);
            Rgb got = pixel(0.25f * column - 0.5f + 0.004f, 0.5f - 0.25f * row - 0.008f);
            EXPECT_TRUE(near_colour(got, kPicture[(size_t)row][(size_t)column]));
        }
    EXPECT_TRUE(pixel(0, 0.8f).dark());
    EXPECT_TRUE(pixel(-0.8f, 0.4f).dark());
}

/* The place for every random-driven section type: each gets a block below,
 * and the frames of two runs must stay equal byte for byte. */
std::string random_sections(void) {
    return
        /* free-mode rays that wander and often jump to a new shape */
        "[gen3DRay]\nstart 0\nend 1\nlayer 1\nparam 0 12\n"
        "spline ray.spl\nspline colour.spl\n"
        /* a picture gathering from a wide scatter */
        "[genParticletex]\nstart 0.05\nend 0.9\nlayer 2\n"
        "string picture.tga\nstring sprite.tga\n"
        "param 0.1 0.04 8 0 0 0 0.2 1\n"
        /* a trail whose particles drift on random accelerations */
        "[genPathway]\nstart 0\nend 1\nlayer 3\nstring sprite.tga\n"
        "param 40 0.03 1 0.8 0.4\nspline ray.spl\n";
}

TEST(RandomSections, SameScriptRecordedTwiceGivesTheSameFiles) {
    DemoDir first, second;
    for (const DemoDir *dir : {&first, &second}) {
        dir->write("ray.spl", "-0.8 0 0 0.8 0.2 0 0.3 2 0.3 3\n"
                              "-0.8 -0.3 0 0.8 0.5 0 0.5 3 0.6 2\n");
        dir->write("colour.spl", "1 0.5 0.2\n0.2 0.5 1\n");
        DemoRun run = record(*dir, random_sections());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    int frames = 0, moving = 0;
    std::string previous;
    for (int number = 0;; number++) {
        std::string a = read_text(first.file(first.frameName(number)));
        std::string b = read_text(second.file(second.frameName(number)));
        if (a.empty() && b.empty())
            break;
        SCOPED_TRACE(number);
        ASSERT_FALSE(a.empty());
        ASSERT_TRUE(a == b) << "frame " << number << " differs between the runs";
        moving += number > 1 && a != previous;
        previous = a;
        frames++;
    }
    EXPECT_GE(frames, 9);
    EXPECT_GE(moving, frames - 3) << "the sections should change the picture every frame";
}

} // namespace

}  // namespace rays_particletex_test
