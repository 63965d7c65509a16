/*
 * particle_gl_test.cpp - particle_render against a real OpenGL context: the
 * square that faces the viewer under any turn of the modelview, texel row 0
 * on its upper side, depth left unwritten, and one texture bind and one batch
 * per run of live particles sharing a texture.
 */
#include "scene/particle.h"

#include "resources/texture.h"
#include "support/frame.h"
#include "support/gl_calls.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace particle_gl_test {

namespace {

const Rgb kRed = {230, 30, 30}, kBlue = {30, 30, 230}, kGreen = {30, 230, 30};
const Rgb kBlack = {0, 0, 0};

class ParticleRenderTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        /* model units: the window spans -2 to 2 both ways */
        glMatrixMode(GL_PROJECTION);
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
    }
    void TearDown() override {
        for (ParticleSystem *system : systems_) {
            particlesystem_end(system);
            free(system);
        }
    }
    /* A system of `count` particles over the given textures (list order). */
    ParticleSystem *make(int count, float size, std::vector<int> textures) {
        ParticleSystem *system = particlesystem_init(count, size);
        system->textures = (int32_t *)malloc(textures.size() * sizeof(int32_t));
        for (size_t i = 0; i < textures.size(); i++)
            system->textures[i] = textures[i];
        system->textureCount = (int32_t)textures.size();
        systems_.push_back(system);
        return system;
    }
    std::vector<ParticleSystem *> systems_;
};

} // namespace

/* Whatever the turn of the modelview, the square lies flat on the screen,
 * 2 x size across, with the texture's first rows on top. */
TEST_F(ParticleRenderTest, SquareFacesTheViewerWithRowZeroOnTop) {
    struct Case {
        const char *name;
        float angle, ax, ay, az;
        float size;
    } cases[] = {
        {"identity", 0, 0, 0, 1, 1},
        {"turned about z", 90, 0, 0, 1, 1},
        {"turned about a slanted axis", 50, 1, 2, 3, 1},
        {"half size", 0, 0, 0, 1, 0.5f},
    };
    const int W = GLTEST_WIDTH, H = GLTEST_HEIGHT;
    for (const Case &c : cases) {
        ParticleSystem *system = make(1, c.size, {rows_texture({kRed, kBlue})});
        particlesystem_load(system);
        system->pool[0].active = 1;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        glRotatef(c.angle, c.ax, c.ay, c.az);
        particle_render(system);

        Frame frame = read_frame();
        /* the square spans size / 4 of the window each way from the centre */
        int hw = (int)(W * c.size / 4), hh = (int)(H * c.size / 4);
        EXPECT_TRUE(near_colour(frame.at(W / 2 - hw / 2, H / 2 - hh / 2), kRed)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2 + hw / 2, H / 2 - hh / 2), kRed)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2 - hw / 2, H / 2 + hh / 2), kBlue)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2 + hw / 2, H / 2 + hh / 2), kBlue)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2 - hw - 3, H / 2), kBlack)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2 + hw + 2, H / 2), kBlack)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2, H / 2 - hh - 3), kBlack)) << c.name;
        EXPECT_TRUE(near_colour(frame.at(W / 2, H / 2 + hh + 2), kBlack)) << c.name;
    }
}

TEST_F(ParticleRenderTest, DrawsAtItsPositionWithItsColour) {
    int texture = rows_texture({kGreen});
    tex_properties(texture, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
    ParticleSystem *system = make(3, 0.25f, {texture});
    particle_position(system, 0, -1, 1, 0);
    particle_color(system, 0, 1, 1, 1, 1);
    particle_position(system, 2, 1, -1, 0);
    particle_color(system, 2, 1, 0.5f, 1, 1);
    system->pool[0].active = 1;
    system->pool[2].active = 1;
    glLoadIdentity();
    particle_render(system);

    Frame frame = read_frame();
    const int W = GLTEST_WIDTH, H = GLTEST_HEIGHT;
    EXPECT_TRUE(near_colour(frame.at(W / 4, H / 4), kGreen));
    EXPECT_TRUE(near_colour(frame.at(3 * W / 4, 3 * H / 4), {30, 115, 30}));
    EXPECT_TRUE(near_colour(frame.at(W / 2, H / 2), kBlack)); /* the inactive one */

    /* the last particle's colour and texture stay */
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 0.5f);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, tex_array[texture]->id);
}

TEST_F(ParticleRenderTest, OneBindAndOneBatchPerRunOfEqualTextures) {
    int a = rows_texture({kRed}), b = rows_texture({kBlue});
    struct Case {
        const char *name;
        std::vector<int> slots; /* -1: inactive */
        int binds;
    } cases[] = {
        {"alternating", {0, 1, 0, 1}, 4},
        {"sorted", {0, 0, 1, 1}, 2},
        {"one texture", {1, 1, 1, 1, 1}, 1},
        {"inactive between equal ones", {0, -1, 0, 1, -1, 1}, 2},
        {"inactive between different ones", {0, -1, 1, -1, 0}, 3},
        {"none alive", {-1, -1}, 0},
    };
    for (const Case &c : cases) {
        ParticleSystem *system = make((int)c.slots.size(), 0.1f, {a, b});
        for (size_t i = 0; i < c.slots.size(); i++) {
            system->pool[i].active = c.slots[i] >= 0;
            system->pool[i].textureSlot = c.slots[i] >= 0 ? c.slots[i] : 1 - (int)(i % 2);
        }
        tex_reset_bind();
        glDepthMask(GL_FALSE);
        glcalls_reset();
        particle_render(system);
        EXPECT_EQ(glCalls.binds, c.binds) << c.name;
        EXPECT_EQ(glCalls.batches, c.binds) << c.name;
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, GL_TRUE) << c.name;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.name;
    }
}

/* Depth writes are off while drawing; the depth test still hides them. */
TEST_F(ParticleRenderTest, WritesNoDepthButIsHiddenByNearerGeometry) {
    ParticleSystem *system = make(1, 1, {rows_texture({kRed})});
    system->pool[0].active = 1;
    glLoadIdentity();
    particle_render(system);
    const int W = GLTEST_WIDTH, H = GLTEST_HEIGHT;
    EXPECT_EQ(read_depth(W / 2, H / 2), 1.0f);
    EXPECT_TRUE(near_colour(read_frame().at(W / 2, H / 2), kRed));

    /* a green square nearer to the eye over the left half, then the particle */
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(30, 230, 30);
    glBegin(GL_QUADS);
    glVertex3f(-2, -2, 1);
    glVertex3f(0, -2, 1);
    glVertex3f(0, 2, 1);
    glVertex3f(-2, 2, 1);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    particle_render(system);
    Frame frame = read_frame();
    EXPECT_TRUE(near_colour(frame.at(W / 2 - W / 16, H / 2), kGreen));
    EXPECT_TRUE(near_colour(frame.at(W / 2 + W / 16, H / 2), kRed));
}

}  // namespace particle_gl_test
