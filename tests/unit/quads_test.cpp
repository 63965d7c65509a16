/*
 * quads_test.cpp - what the skybox and the rectangles hold, without OpenGL:
 * the cube's geometry, the files a skybox loads and in which order, its
 * refusals, and the corners of both rectangles.
 */
#include "scene/quads.h"

#include "gl/gldrv.h"
#include "gl/tga.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace quads_test {

namespace {

/* Writes a `width` x 1 grey TGA: the width tells the files apart once loaded. */
void write_tga(const std::string &path, int width) {
    std::vector<unsigned char> pixels((size_t)width * 3, 128);
    ASSERT_EQ(tga_save(path.c_str(), pixels.data(), width, 1, 0), 1) << path;
}

const char *const kSuffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};

} // namespace

TEST(SkyboxGeometry, CubeOfHalfSizeTenWithTheFixedFaces) {
    Skybox skybox = {};
    skybox.multi = 7;
    for (SkyboxFace &face : skybox.face)
        face.texture = 99;
    skybox_geometry(&skybox);

    const float vertices[8][3] = {{10, -10, 10}, {10, -10, -10}, {-10, -10, -10}, {-10, -10, 10},
                                  {10, 10, 10},  {10, 10, -10},  {-10, 10, -10},  {-10, 10, 10}};
    for (int v = 0; v < 8; v++) {
        EXPECT_EQ(skybox.vertex[v].x, vertices[v][0]) << v;
        EXPECT_EQ(skybox.vertex[v].y, vertices[v][1]) << v;
        EXPECT_EQ(skybox.vertex[v].z, vertices[v][2]) << v;
    }
    const int corners[6][4] = {{2, 1, 0, 3}, {5, 6, 7, 4}, {6, 2, 3, 7},
                               {1, 5, 4, 0}, {0, 4, 7, 3}, {2, 6, 5, 1}};
    const float s[4] = {1, 0, 0, 1}, t[4] = {1, 1, 0, 0};
    for (int f = 0; f < 6; f++) {
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(skybox.face[f].corner[k], corners[f][k]) << f << " " << k;
            EXPECT_EQ(skybox.face[f].s[k], s[k]) << f << " " << k;
            EXPECT_EQ(skybox.face[f].t[k], t[k]) << f << " " << k;
        }
        EXPECT_EQ(skybox.face[f].texture, f);
    }
    EXPECT_EQ(skybox.multi, 7);
}

TEST(SkyboxMake, NoPathGivesNoSkyboxAndLoadsNothing) {
    int before = tex_number;
    EXPECT_EQ(skybox_make(nullptr, 2, 1), nullptr);
    EXPECT_EQ(skybox_make(nullptr, 0, 0), nullptr);
    EXPECT_EQ(tex_number, before);
}

TEST(SkyboxMake, OnePictureServesAllSixFaces) {
    TempDir dir;
    std::string file = dir.file("sky.tga");
    write_tga(file, 5);
    int before = tex_number;
    Skybox *skybox = skybox_make(file.c_str(), 3, 0);
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(tex_number, before + 1);
    for (int f = 0; f < 6; f++)
        EXPECT_EQ(skybox->face[f].texture, before) << f;
    EXPECT_EQ(skybox->multi, 0);
    EXPECT_EQ(tex_array[before]->properties, TEX_LINEAR | TEX_CLAMP);
    EXPECT_EQ(tex_array[before]->filter, (GLenum)GL_LINEAR);
    EXPECT_EQ(tex_array[before]->wrap, (GLenum)GL_CLAMP);
    EXPECT_EQ(skybox->vertex[6].x, -10); /* the geometry is there too */
    EXPECT_EQ(skybox->face[5].corner[1], 6);
    skybox_free(skybox);
}

TEST(SkyboxMake, SixFilesLoadInFaceOrder) {
    TempDir dir;
    /* data/box/ in the scratch folder; file k is k + 1 pixels wide */
    std::string box = dir.file("box/");
    mkdir(box.c_str(), 0755);
    for (int k = 0; k < 6; k++)
        write_tga(box + kSuffixes[k] + ".tga", k + 1);

    int before = tex_number;
    Skybox *skybox = skybox_make(box.c_str(), 2, 1);
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(tex_number, before + 6);
    for (int k = 0; k < 6; k++) {
        /* slot order is load order: rt, lf, bk, ft, up, dn */
        EXPECT_EQ(skybox->face[k].texture, before + k) << kSuffixes[k];
        EXPECT_EQ(tex_array[before + k]->width, k + 1) << kSuffixes[k];
        EXPECT_EQ(tex_array[before + k]->properties, TEX_LINEAR | TEX_CLAMP);
    }
    EXPECT_EQ(skybox->multi, 1);
    skybox_free(skybox);
}

/* The first name each format composes, as the texture manager's message
 * shows it: pcx is not a kind it loads; a missing jpg fails to decode. */
TEST(SkyboxMake, FormatsPickTheExtension) {
    TempDir dir;
    std::string box = dir.file("none/");
    EXPECT_EQ(fatal_message([&] { skybox_make(box.c_str(), 1, 1); }),
              "Texture: error loading '" + box + "rt.pcx'\n");
    std::string jpg = fatal_message([&] { skybox_make(box.c_str(), 3, 1); });
    EXPECT_EQ(jpg.rfind("Error loading texture " + box + "rt.jpg: ", 0), 0u) << jpg;
    std::string tga = fatal_message([&] { skybox_make(box.c_str(), 2, 1); });
    EXPECT_EQ(tga.rfind("Error loading texture " + box + "rt.tga: ", 0), 0u) << tga;
}

/* Our own rule: an unknown format stops with a message of its own before
 * anything is loaded. */
TEST(SkyboxMake, UnknownFormatIsFatal) {
    for (int format : {0, 4, -1}) {
        int before = tex_number;
        std::string message = fatal_message([&] { skybox_make("data/sky/", format, 1); });
        EXPECT_EQ(message, "Skybox: format " + std::to_string(format) +
                               " for 'data/sky/' is not 1 (pcx), 2 (tga) or 3 (jpg)");
        EXPECT_EQ(tex_number, before);
    }
    /* one picture: the format is not read */
    EXPECT_EQ(fatal_message([] {
                  skybox_make("data/missing.bmp", 9, 0);
              }).rfind("Error loading texture data/missing.bmp: ", 0),
              0u);
}

/* Our own rule: composed names hold at most 63 characters. */
TEST(SkyboxMake, NamesOfSixtyFourCharactersAreFatal) {
    TempDir dir;
    /* a prefix that makes the names exactly 63 characters: it loads */
    std::string prefix = dir.path + "/";
    prefix += std::string(SKYBOX_NAME_MAX - 6 - prefix.size(), 'a');
    ASSERT_EQ(prefix.size() + 6, 63u);
    for (int k = 0; k < 6; k++)
        write_tga(prefix + kSuffixes[k] + ".tga", 2);
    Skybox *skybox = nullptr;
    EXPECT_EQ(fatal_message([&] { skybox = skybox_make(prefix.c_str(), 2, 1); }), "");
    ASSERT_NE(skybox, nullptr);
    skybox_free(skybox);

    std::string longer = prefix + "b";
    int before = tex_number;
    EXPECT_EQ(fatal_message([&] { skybox_make(longer.c_str(), 2, 1); }),
              "Skybox: the file names made from '" + longer + "' are longer than 63 characters");
    EXPECT_EQ(tex_number, before);
}

TEST(Rect3d, WidthTwoHeightOneGivesCornersAtOneAndAHalf) {
    Rect3d rect;
    rect3d_init(&rect, 42, 2, 1);
    const float vertex[4][3] = {{-1, 0.5f, 0}, {1, 0.5f, 0}, {1, -0.5f, 0}, {-1, -0.5f, 0}};
    const float texcoord[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(rect.vertex[k][c], vertex[k][c]) << k << " " << c;
        EXPECT_EQ(rect.texcoord[k][0], texcoord[k][0]) << k;
        EXPECT_EQ(rect.texcoord[k][1], texcoord[k][1]) << k;
    }
    EXPECT_EQ(rect.texture, 42);
}

TEST(Rect2d, CentredInTheWindowNotTheRenderArea) {
    GlDriver saved = glDriver;
    glDriver.width = 800;
    glDriver.height = 600;
    glDriver.rttWidth = 512;
    glDriver.rttHeight = 256;
    struct Case {
        int width, height;
        float x0, y0, x1, y1;
    } cases[] = {
        {200, 100, 300, 250, 500, 350},
        {801, 1, -0.5f, 299.5f, 800.5f, 300.5f}, /* halves kept */
        {0, 0, 400, 300, 400, 300},
    };
    for (const Case &c : cases) {
        Rect2d rect;
        rect2d_init(&rect, 7, c.width, c.height);
        EXPECT_EQ(rect.texture, 7);
        EXPECT_EQ(rect.x0, c.x0) << c.width;
        EXPECT_EQ(rect.y0, c.y0) << c.width;
        EXPECT_EQ(rect.x1, c.x1) << c.width;
        EXPECT_EQ(rect.y1, c.y1) << c.width;
        const float vertex[4][2] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
        const float texcoord[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(rect.vertex[k][i], vertex[k][i]) << c.width << " " << k;
                EXPECT_EQ(rect.texcoord[k][i], texcoord[k][i]) << k;
            }
    }
    glDriver = saved;
}

}  // namespace quads_test
