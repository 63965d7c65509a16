/*
 * draw3ds_e2e_test.cpp - the 3DS scene section in whole runs of the program:
 * models written by tools/write3ds.py, viewed through a camera section,
 * recorded to TGA frames and read back with SDL_image. The messages that
 * refuse a section's inputs are checked in process (tests/gl/draw3ds_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace draw3ds_e2e_test {

namespace {

const Rgb black = {0, 0, 0};
const Rgb red = {255, 0, 0};
const Rgb green = {0, 255, 0};

Rgb centre(const Image &frame) {
    return frame.at(frame.width / 2, frame.height / 2);
}

/* A square facing the camera (+z, y up) at depth z, half-size h, as a
 * write3ds mesh: the file's axes are z-up, y-up (x, y, z) is (x, -z, y). */
std::string square_mesh(const std::string &name, float z, float h, const std::string &material) {
    char text[512];
    snprintf(text, sizeof text,
             "{\"name\": \"%s\", \"vertices\": [[%g, %g, %g], [%g, %g, %g], [%g, %g, %g], "
             "[%g, %g, %g]], \"faces\": [[0, 1, 2], [0, 2, 3]], "
             "\"uvs\": [[0, 0], [1, 0], [1, 1], [0, 1]], \"materials\": [\"%s\", \"%s\"]}",
             name.c_str(), -h, -z, -h, h, -z, -h, h, -z, h, -h, -z, h, material.c_str(),
             material.c_str());
    return text;
}

/* A camera at (0, 0, 6) looking at the origin, 60 degrees high. */
std::string camera_section(const DemoDir &dir, float end) {
    dir.write("camera.spl", "0 0 6 0 0 0 0 0 0 60 0.1 100\n");
    char block[160];
    snprintf(block, sizeof block, "[genCamera]\nstart 0\nend %g\nlayer 1\nspline camera.spl %g\n",
             end, end);
    return block;
}

std::string draw_section(int layer, const std::string &params,
                         const std::vector<std::string> &strings, float end = 0.3f) {
    char head[96];
    snprintf(head, sizeof head, "[genDraw3DS]\nstart 0\nend %g\nlayer %d\n", end, layer);
    std::string block = head;
    if (!params.empty())
        block += "param " + params + "\n";
    for (const std::string &s : strings)
        block += "string " + s + "\n";
    return block;
}

/* A recording run of the given sections; returns its middle frame. */
Image record(const DemoDir &dir, const std::string &sections) {
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 10) + e2e_loadingSection(dir, 0, 0.05f) +
                           camera_section(dir, 0.3f) + sections);
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    size_t frames = dir.tgaFiles().size();
    if (frames < 3) {
        ADD_FAILURE() << "only " << frames << " frames recorded";
        return Image();
    }
    return dir.frame((int)frames / 2);
}

const char *const kSquareMaterials = "\"materials\": [{\"name\": \"Red\", \"diffuse\": [1, 0, 0]},"
                                     " {\"name\": \"Green\", \"texture\": \"green.tga\"}]";

} // namespace

TEST(Draw3dsRun, AModelInFrontOfTheCameraCoversTheMiddle) {
    DemoDir dir;
    tga_fill(dir.file("green.tga"), 4, 4, green);
    /* a textured square in front of a lit one: the mixed style draws both */
    e2e_writeModel(dir, "model.3ds",
                   std::string("{") + kSquareMaterials + ", \"meshes\": [" +
                       square_mesh("back", -1, 3, "Red") + ", " +
                       square_mesh("front", 1, 1, "Green") + "]}");
    Image frame = record(dir, draw_section(2, "1 0 1 1 1 1 1 -1", {"Mixed", "./", "model.3ds"}));
    ASSERT_GT(frame.width, 0);
    EXPECT_TRUE(near_colour(centre(frame), green, 4));
    /* the lit square around it, facing the light */
    EXPECT_TRUE(
        near_colour(frame.at(frame.width / 2, frame.height / 2 + frame.height / 4), red, 4));
    EXPECT_TRUE(near_colour(frame.at(0, 0), black, 4));
    EXPECT_TRUE(near_colour(frame.at(frame.width - 1, frame.height - 1), black, 4));
}

TEST(Draw3dsRun, ColorWithTheDepthSwitchDrawsOverNearerGeometry) {
    for (int over : {0, 1}) {
        DemoDir dir;
        e2e_writeModel(dir, "near.3ds",
                       "{\"meshes\": [" + square_mesh("near", 1, 2, "none") + "]}");
        e2e_writeModel(dir, "far.3ds", "{\"meshes\": [" + square_mesh("far", -1, 1, "none") + "]}");
        Image frame = record(dir, draw_section(2, "1 0 1 0 0 1 1 -1", {"Color", "./", "near.3ds"}) +
                                      draw_section(3, "1 " + std::to_string(over) + " 0 1 0 1 1 -1",
                                                   {"Color", "./", "far.3ds"}));
        ASSERT_GT(frame.width, 0);
        EXPECT_TRUE(near_colour(centre(frame), over ? green : red, 4)) << over;
    }
}

TEST(Draw3dsRun, WireframeShowsLinesNotFilledFaces) {
    DemoDir dir;
    e2e_writeModel(dir, "square.3ds",
                   "{\"meshes\": [" + square_mesh("square", 0, 2, "none") + "]}");
    Image frame =
        record(dir, draw_section(2, "1 0 1 1 1 1 1 -1", {"Wireframe", "./", "square.3ds"}));
    ASSERT_GT(frame.width, 0);
    /* along the middle row: the two sides and the diagonal, nothing between */
    int y = frame.height / 2, lit = 0, first = -1, last = -1;
    for (int x = 0; x < frame.width; x++)
        if (frame.at(x, y).r > 128) {
            lit++;
            if (first < 0)
                first = x;
            last = x;
        }
    EXPECT_GT(last - first, frame.width / 4) << "the square spans the middle";
    EXPECT_GE(lit, 3);
    EXPECT_LE(lit, 10);
    EXPECT_TRUE(near_colour(frame.at((first + frame.width / 2) / 2, y), black, 4));
}

}  // namespace draw3ds_e2e_test
