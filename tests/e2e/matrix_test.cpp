/*
 * matrix_test.cpp - the matrix generators in whole runs of the program:
 * chains of copies laid on one spot, recorded to TGA frames and decoded with
 * SDL_image, show their copies adding up (or covering one another) in the
 * blending each asks for; and the messages that refuse unfit sections.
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

namespace {

/* A section block from 0 to 0.5 on layer 1 with its lines. */
std::string block(const char *type, const std::string &lines) {
    return std::string("[") + type + "]\nstart 0\nend 0.5\nlayer 1\n" + lines;
}

/* A run recorded at 10 frames a second; frame 3, drawn at 0.3 s. */
Image frame_of(const DemoDir &dir, const std::string &sections) {
    dir.write("video/.keep", "");
    dir.write("s.txt", e2e_windowed() + "record 1\nrecord_fps 10\n" +
                           e2e_loadingSection(dir, 0, 0.05f) + sections);
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e2e_withoutPlace(run.err), "");
    Image frame = image_load(dir.file("video/00000003.tga"));
    if (frame.empty())
        ADD_FAILURE() << "frame 3 not recorded";
    return frame;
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

void write_model(const DemoDir &dir) {
    dir.write("square.json", kSquareModel);
    std::string command = "python3 '" + std::string(TOOLS_DIR) + "/write3ds.py' '" +
                          dir.file("square.json") + "' '" + dir.file("square.3ds") + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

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
        e2e_writeTga(dir.file("white.tga"), 4, 4, 255, 255, 255);
        write_splines(dir);
        ASSERT_NO_FATAL_FAILURE(write_model(dir));
        Image frame = frame_of(dir, block(c.type, c.lines));
        ASSERT_FALSE(frame.empty());
        EXPECT_TRUE(near_colour(frame.at(frame.width / 2, frame.height / 2), c.want));
        EXPECT_TRUE(near_colour(frame.at(1, 1), c.want));
    }
}

TEST(MatrixRun, UnfitSectionsStopAtLoadWithTheirMessage) {
    struct Case {
        const char *type;
        std::string lines;
        std::string err;
    };
    const Case cases[] = {
        {"genImageMatrix", "param 1\nstring white.tga\nspline identity.spl 1\n",
         "ImageMatrix needs three splines to work, not 1"},
        {"genParticleMatrix",
         "param 3 0 3\nstring white.tga\nspline origin.spl 1\nspline still.spl 1\nspline "
         "half.spl 1\n",
         "Invalid parameter for texture saturation mode in ParticleMatrix: 3.000000"},
        {"gen3Dmatrix",
         "param 1 -1\nstring white.tga\nstring ./\nstring square.3ds\nspline identity.spl 1\n"
         "spline identity.spl 1\n",
         "gen3Dmatrix: four strings are needed (environment image, model folder, model file, "
         "drawing mode)"},
        {"genImageMatrix",
         "param 20000\nstring white.tga\nspline identity.spl 1\nspline identity.spl 1\nspline "
         "half.spl 1\n",
         "genImageMatrix: copies above 10000 are not supported (20000 given)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        DemoDir dir;
        e2e_writeTga(dir.file("white.tga"), 4, 4, 255, 255, 255);
        write_splines(dir);
        dir.write("s.txt",
                  e2e_windowed() + e2e_loadingSection(dir, 0, 0.05f) + block(c.type, c.lines));
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(e2e_withoutPlace(run.err), c.err);
    }
}
