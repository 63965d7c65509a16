/*
 * draw3ds_test.cpp - the 3DS scene section in whole runs of the program:
 * models written by tools/write3ds.py, viewed through a camera section,
 * recorded to TGA frames and read back with SDL_image; and the messages that
 * refuse a section's missing inputs.
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Expected colours, compared in the tests below with near_colour at a tolerance of 4 a channel, so
// small shading or filtering differences still pass.
const Rgb black = {0, 0, 0};
const Rgb red = {255, 0, 0};
const Rgb green = {0, 255, 0};

// Integer division picks the pixel at or just before the true middle when a dimension is odd.
Rgb centre(const Image &frame) {
    return frame.at(frame.width / 2, frame.height / 2);
}

// On a decode failure this records a non-fatal failure with SDL's message but still returns the
// empty image, so callers must stop on it themselves, as the tests do with ASSERT_GT(frame.width,
// 0).
Image read_frame(const std::string &path) {
    Image frame = image_load(path);
    if (frame.empty())
        ADD_FAILURE() << "cannot decode " << path << ": " << SDL_GetError();
    return frame;
}

/* The recorded frames of a run, in order. */
std::vector<std::string> recorded(const DemoDir &dir) {
    // A folder that cannot be opened gives an empty list, which record reports as too few frames.
    std::vector<std::string> names;
    if (DIR *folder = opendir(dir.file("video").c_str())) {
        while (struct dirent *entry = readdir(folder))
            if (std::string(entry->d_name).find(".tga") != std::string::npos)
                names.push_back(dir.file("video/") + entry->d_name);
        closedir(folder);
    }
    // The sort is by name, so it gives recording order only while the frame numbers in the names
    // have the same width.
    std::sort(names.begin(), names.end());
    return names;
}

/* Writes a model with tools/write3ds.py from its JSON description. */
void write_model(const DemoDir &dir, const std::string &name, const std::string &json) {
    // The JSON is kept next to the model it describes. A failing ASSERT here returns only from
    // write_model, and the calling test goes on with no model file.
    dir.write(name + ".json", json);
    std::string command = "python3 '" + std::string(TOOLS_DIR) + "/write3ds.py' '" +
                          dir.file(name + ".json") + "' '" + dir.file(name) + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

/* A square facing the camera (+z, y up) at depth z, half-size h, as a
 * write3ds mesh: the file's axes are z-up, y-up (x, y, z) is (x, -z, y). */
std::string square_mesh(const std::string &name, float z, float h, const std::string &material) {
    // Example: square_mesh("front", 1, 1, ...) gives corners (-1, -1, -1), (1, -1, -1), (1, -1, 1)
    // and (-1, -1, 1) in file axes, a 2 x 2 square at scene depth 1. Both triangles get the same
    // material.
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
    // The spline file is rewritten into the run's folder on every call, and the number after its
    // name is the section's end.
    dir.write("camera.spl", "0 0 6 0 0 0 0 0 0 60 0.1 100\n");
    char block[160];
    snprintf(block, sizeof block, "[genCamera]\nstart 0\nend %g\nlayer 1\nspline camera.spl %g\n",
             end, end);
    return block;
}

// An empty params string leaves out the param line altogether, which lets the refusal cases reach
// the string and spline checks. The default end of 0.3 matches the camera section that record
// adds.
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
    // The return value is ignored, so a video folder that already exists is fine.
    mkdir(dir.file("video").c_str(), 0755);
    dir.write("s.txt", e2e_windowed() + "record 1\nrecord_fps 10\n" +
                           e2e_loadingSection(dir, 0, 0.05f) + camera_section(dir, 0.3f) +
                           sections);
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e2e_withoutPlace(run.err), "");
    std::vector<std::string> frames = recorded(dir);
    if (frames.size() < 3) {
        ADD_FAILURE() << "only " << frames.size() << " frames recorded";
        return Image();
    }
    // The middle frame avoids the run's first and last frames. With 3 frames, index 3 / 2 = 1 is
    // used.
    return read_frame(frames[frames.size() / 2]);
}

// Spliced into the model's top-level object before "meshes". Green's texture is the green.tga that
// the first test writes beside the model.
const char *const kSquareMaterials = "\"materials\": [{\"name\": \"Red\", \"diffuse\": [1, 0, 0]},"
                                     " {\"name\": \"Green\", \"texture\": \"green.tga\"}]";

} // namespace

// Worked sizes: with a 60-degree view, the green square (half-size 1, 5 units from the camera)
// fills about 1 / (5 tan 30°) ≈ 35% of the half-height. The red one (half-size 3, 7 units away)
// fills about 74%. So a point a quarter-height below the centre (50%) shows only red, and the
// corners show neither square.
TEST(Draw3dsRun, AModelInFrontOfTheCameraCoversTheMiddle) {
    DemoDir dir;
    e2e_writeTga(dir.file("green.tga"), 4, 4, 0, 255, 0);
    /* a textured square in front of a lit one: the mixed style draws both */
    write_model(dir, "model.3ds",
                std::string("{") + kSquareMaterials + ", \"meshes\": [" +
                    square_mesh("back", -1, 3, "Red") + ", " + square_mesh("front", 1, 1, "Green") +
                    "]}");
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
    // Only the second param value of the far square differs between the two runs. Each run gets a
    // fresh folder, so no frames carry over.
    for (int over : {0, 1}) {
        DemoDir dir;
        write_model(dir, "near.3ds", "{\"meshes\": [" + square_mesh("near", 1, 2, "none") + "]}");
        write_model(dir, "far.3ds", "{\"meshes\": [" + square_mesh("far", -1, 1, "none") + "]}");
        Image frame = record(dir, draw_section(2, "1 0 1 0 0 1 1 -1", {"Color", "./", "near.3ds"}) +
                                      draw_section(3, "1 " + std::to_string(over) + " 0 1 0 1 1 -1",
                                                   {"Color", "./", "far.3ds"}));
        ASSERT_GT(frame.width, 0);
        EXPECT_TRUE(near_colour(centre(frame), over ? green : red, 4)) << over;
    }
}

// The square has half-size 2 and is 6 units from the camera, so it covers about 58% of the
// half-height. The middle row crosses its left and right sides, plus the shared edge of its two
// triangles, which runs through the centre.
TEST(Draw3dsRun, WireframeShowsLinesNotFilledFaces) {
    DemoDir dir;
    write_model(dir, "square.3ds", "{\"meshes\": [" + square_mesh("square", 0, 2, "none") + "]}");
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
    // Allowing up to 10 lit pixels leaves room for lines a few pixels wide, while a filled face
    // would light far more.
    EXPECT_LE(lit, 10);
    // This samples halfway between the left side and the centre diagonal, inside the face, where a
    // filled drawing would be red.
    EXPECT_TRUE(near_colour(frame.at((first + frame.width / 2) / 2, y), black, 4));
}

// Each case writes a valid square.3ds, so only the named input is missing. The runs do no
// recording and must exit with status 255 and exactly the given message.
TEST(Draw3dsRun, MissingInputsAreRefusedAtLoad) {
    struct Case {
        const char *name;
        std::vector<std::string> strings;
        std::string spline; /* a key line, or none */
        std::string err;
    };
    const Case cases[] = {
        {"no strings",
         {},
         "",
         "Script: three strings are needed in genDraw3DS (style, model folder, model file)"},
        {"no model file",
         {"Flat", "./"},
         "",
         "Script: three strings are needed in genDraw3DS (style, model folder, model file)"},
        {"environment without image",
         {"Environment", "./", "square.3ds"},
         "",
         "Script: four strings are needed in genDraw3DS style 'Environment' (style, model folder, "
         "model file, image)"},
        {"cell without ramp",
         {"Cell", "./", "square.3ds"},
         "",
         "Script: four strings are needed in genDraw3DS style 'Cell' (style, model folder, model "
         "file, image)"},
        {"short spline",
         {"Flat", "./", "square.3ds"},
         "1 1 1 0 0 0 0 0",
         "Spline: 'object.spl' has 8 channels, 9 are needed"},
        {"missing model", {"Flat", "./", "none.3ds"}, "", "3DS: file 'none.3ds' not found\n"},
    };
    for (const Case &c : cases) {
        DemoDir dir;
        write_model(dir, "square.3ds",
                    "{\"meshes\": [" + square_mesh("square", 0, 2, "none") + "]}");
        std::string section = draw_section(2, "", c.strings, 1);
        // Eight values are written for the short-spline case, one fewer than its expected message
        // requires.
        if (!c.spline.empty()) {
            dir.write("object.spl", c.spline + "\n");
            section += "spline object.spl 1\n";
        }
        dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.05f) + section);
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 255) << c.name;
        EXPECT_EQ(e2e_withoutPlace(run.err), c.err) << c.name;
    }
}

TEST(Draw3dsRun, AnInvalidBlendingCodeStopsTheFirstFrame) {
    DemoDir dir;
    write_model(dir, "square.3ds", "{\"meshes\": [" + square_mesh("square", 0, 2, "none") + "]}");
    // Loading succeeds here, because the refusal comes from drawing; the expected message names
    // the value 0, the last of the nine param values.
    dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.05f) +
                           draw_section(2, "1 0 1 1 1 1 1 8 0", {"Flat", "./", "square.3ds"}, 1));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(e2e_withoutPlace(run.err), "Invalid Destination Blending Mode: 0");
}
