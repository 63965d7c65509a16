/*
 * matrix_e2e_test.cpp - the matrix generators in whole runs of the program:
 * chains of copies laid on one spot, recorded to TGA frames and decoded with
 * SDL_image, show their copies adding up (or covering one another) in the
 * blending each asks for. The messages that refuse unfit sections are
 * checked in process (tests/gl/matrix_test.cpp).
 *
 * Without a camera section the sections draw in the unit square the driver
 * leaves after showing a frame; every object here is larger than it, so the
 * middle pixel holds every copy.
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace matrix_e2e_test {

namespace {

/* A section block from 0 to 0.5 on layer 1 with its lines. */
std::string block(const char *type, const std::string &lines) {
    return std::string("[") + type + "]\nstart 0\nend 0.5\nlayer 1\n" + lines;
}

/* A run recorded at 10 frames a second; frame 3, drawn at 0.3 s. */
Image frame_of(const DemoDir &dir, const std::string &sections) {
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 10) + e2e_loadingSection(dir, 0, 0.05f) +
                           sections);
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return dir.frame(3);
}

/* The splines every case shares: identity steps, constant colours. */
void write_splines(const DemoDir &dir) {
    dir.write("identity.spl", "1 1 1 0 0 0 0 0 0\n");
    dir.write("quarter.spl", "0.25 0.125 0.0625 1\n");
    dir.write("half.spl", "1 1 1 0.5\n");
    dir.write("origin.spl", "0 0 0\n");
    dir.write("still.spl", "0 0 0 10\n"); /* step 0, particle half-size 10 */
}

const char *const kSquareModel =
    "{\"meshes\": [{\"name\": \"square\", \"vertices\": [[-3, 0, -3], [3, 0, -3], [3, 0, 3], "
    "[-3, 0, 3]], \"faces\": [[0, 1, 2], [0, 2, 3]]}]}";

} // namespace

TEST(MatrixRun, CopiesOnOneSpotAddUpUnderTheirBlending) {
    struct Case {
        const char *name;
        const char *type;
        std::string lines;
        Rgb want;
    };
    const std::string image = "string white.tga\n";
    const std::string chain = "spline identity.spl 0.5\nspline identity.spl 0.5\n";
    const Case cases[] = {
        {"image, 2.5 copies add three quarters",
         "genImageMatrix",
         "param 2.5 1 0\n" + image + chain + "spline quarter.spl 0.5\n",
         {191, 96, 48}},
        {"image, five copies saturate red",
         "genImageMatrix",
         "param 5 1 0\n" + image + chain + "spline quarter.spl 0.5\n",
         {255, 159, 80}},
        {"image, three half-covering copies",
         "genImageMatrix",
         "param 3 1 1\n" + image + chain + "spline half.spl 0.5\n",
         {223, 223, 223}},
        {"particles, three on one spot",
         "genParticleMatrix",
         "param 3 1 0\n" + image +
             "spline origin.spl 0.5\nspline still.spl 0.5\nspline quarter.spl 0.5\n",
         {191, 96, 48}},
        {"model, 2.5 copies in one colour, source alpha and one",
         "gen3Dmatrix",
         "param 2.5 8 2 0.25 0.125 0.0625\n" + image +
             "string ./\nstring square.3ds\nstring Color\n" + chain,
         {191, 96, 48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        tga_fill(dir.file("white.tga"), 4, 4, {255, 255, 255});
        write_splines(dir);
        ASSERT_NO_FATAL_FAILURE(e2e_writeModel(dir, "square.3ds", kSquareModel));
        Image frame = frame_of(dir, block(c.type, c.lines));
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(near_colour(frame.at(frame.width / 2, frame.height / 2), c.want));
        EXPECT_TRUE(near_colour(frame.at(1, 1), c.want));
    }
}

}  // namespace matrix_e2e_test
