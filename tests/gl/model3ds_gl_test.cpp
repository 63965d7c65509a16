/*
 * model3ds_gl_test.cpp - 3DS scenes and their textures in a real OpenGL
 * context: model_load joins map names to the model's folder, decodes them
 * while reading and uploads them; the demo's own models and the images their
 * drawing styles use load and reach OpenGL.
 */
#include "resources/model3ds.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/gl_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace model3ds_gl_test {

namespace {

const std::string kData = TOOLS_DIR "/../data/3ds/";

void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (long)bytes.size());
}

/* A 3DS file of one material whose map is `map`, and one triangle. */
Bytes one_material(const std::string &map) {
    auto chunk = [](uint16_t id, const Bytes &body) {
        uint32_t length = (uint32_t)body.size() + 6;
        Bytes out = {(unsigned char)id,
                     (unsigned char)(id >> 8),
                     (unsigned char)length,
                     (unsigned char)(length >> 8),
                     (unsigned char)(length >> 16),
                     (unsigned char)(length >> 24)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    Bytes name(map.begin(), map.end());
    name.push_back(0);
    Bytes material = chunk(0xAFFF, chunk(0xA200, chunk(0xA300, name)));
    return chunk(0x4D4D, chunk(0x3D3D, material));
}

/* Runs in a scratch working folder, put back afterwards. */
struct WorkDir {
    std::string path, previous;
    WorkDir() {
        char name[] = "/tmp/model3ds_gl.XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
        if (chdir(path.c_str()) != 0)
            ADD_FAILURE() << "chdir " << path;
    }
    ~WorkDir() {
        if (chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "chdir " << previous;
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", path.c_str());
    }
};

Bytes texels(int index) {
    const Texture *texture = tex_array[index];
    glBindTexture(texture->target, texture->id);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(texture->target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(texture->target, 0, GL_TEXTURE_HEIGHT, &height);
    Bytes pixels((size_t)width * (size_t)height * 3, 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(texture->target, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    tex_reset_bind();
    return pixels;
}

class Model3dsGlTest : public GlTest {};

TEST_F(Model3dsGlTest, MapInTheModelFolderIsLoadedAndUploaded) {
    WorkDir dir;
    ASSERT_EQ(system("mkdir -p data/3ds"), 0);
    write_file("data/3ds/WOOD.JPG", read_file(FIXTURES_DIR "/images/rgb.jpg"));
    write_file("data/3ds/wood.3ds", one_material("WOOD.JPG"));
    Scene3ds *scene = model_load("data/3ds/", "wood.3ds");
    ASSERT_NE(scene->materials, nullptr);
    int index = scene->materials->texture;
    ASSERT_GE(index, 0);
    const Texture *texture = tex_array[index];
    EXPECT_EQ(texture->width, 48);
    EXPECT_EQ(texture->height, 32);
    EXPECT_EQ(texture->format, (GLenum)GL_RGB);
    EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
    EXPECT_TRUE(glIsTexture(texture->id));
    EXPECT_EQ(texture->surface, nullptr); /* the decoded image went with the upload */
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    /* The same name beside the working folder is not the model's. */
    write_file("WOOD.JPG", read_file(FIXTURES_DIR "/images/rgb.jpg"));
    write_file("wood.3ds", one_material("WOOD.JPG"));
    ASSERT_EQ(system("mkdir -p other"), 0);
    write_file("other/wood.3ds", one_material("WOOD.JPG"));
    EXPECT_EQ(fatal_message([] { model_load("other/", "wood.3ds"); }),
              "Error loading texture other/WOOD.JPG: cannot read the file\n");
}

TEST_F(Model3dsGlTest, DemoModelsLoadWithTheirTextures) {
    struct Case {
        const char *file;
        int meshes, textured, plain;
    } cases[] = {{"knot.3ds", 1, 1, 1}, {"gem.3ds", 1, 0, 1}, {"column.3ds", 1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Scene3ds *scene = model_load(kData.c_str(), c.file);
        EXPECT_EQ(scene->meshCount, c.meshes);
        int textured = 0, plain = 0;
        for (Material3ds *m = scene->materials; m; m = m->next) {
            if (m->texture < 0) {
                plain++;
                continue;
            }
            textured++;
            EXPECT_NE(tex_array[m->texture]->id, TEX_NOT_UPLOADED);
            EXPECT_TRUE(glIsTexture(tex_array[m->texture]->id));
        }
        EXPECT_EQ(textured, c.textured);
        EXPECT_EQ(plain, c.plain);
        EXPECT_GT(scene->meshes[0].faceCount, 100);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* The images of the "Environment" and "Cell" styles, loaded as those styles
 * load them. */
TEST_F(Model3dsGlTest, EnvironmentMapAndCellRamp) {
    int env = tex_load((kData + "env.tga").c_str());
    tex_upload(env);
    EXPECT_EQ(tex_array[env]->width, 128);
    EXPECT_EQ(tex_array[env]->height, 128);

    int ramp = tex_load((kData + "cell.tga").c_str());
    tex_properties(ramp, TEX_1D);
    tex_upload(ramp);
    Bytes pixels = texels(ramp);
    ASSERT_EQ(pixels.size(), 64u * 3);
    /* Bright where the normal faces the viewer (the middle), darkest at the
     * edges, in a few flat bands. */
    EXPECT_EQ(Bytes(pixels.begin() + 32 * 3, pixels.begin() + 33 * 3), (Bytes{255, 236, 200}));
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 3), (Bytes{50, 20, 20}));
    int bands = 1;
    for (int i = 1; i < 64; i++)
        if (!std::equal(pixels.begin() + i * 3, pixels.begin() + i * 3 + 3,
                        pixels.begin() + (i - 1) * 3))
            bands++;
    EXPECT_EQ(bands, 7); /* four colours, mirrored about the middle */
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace

}  // namespace model3ds_gl_test
