/*
 * pathway_test.cpp - the pathway and the macro box in a real context: the
 * release walk and its single-precision times, the random accelerations, the
 * first step, the messages; the boxes turned on the projection matrix, their
 * fade, and the camera loaded again afterwards.
 */
#include "resources/spline.h"
#include "scene/camera.h"
#include "scene/particle.h"
#include "scene/quads.h"
#include "scene/random.h"
#include "sections/pathway.h"
#include "support/gl_fixture.h"
#include "support/section_kit.h"

#include <GL/gl.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace pathway_test {

namespace {

// Every pathway and macro box section here names this picture as its string; only the refusal
// cases leave it out, to reach the missing-string messages.
const std::string IMAGE = FIXTURES_DIR "/images/rgb24.tga";

/* An emitter that moves along x, y and z at different paces. */
const std::vector<std::vector<float>> PATH = {{0, 0, 0}, {1, 4, -2}, {3, 1, 5}, {2, 2, 2}};

class PathwayTest : public GlTest {};

// The rate comes first, then four more floats. The last three come back as every particle's red,
// green and blue in the init test, and the string and spline complete what load needs.
TestSection &pathway(TestSection &section, float rate) {
    return section.params({rate, 0.5f, 1, 0.5f, 0.25f}).string(IMAGE).spline(PATH);
}

TEST_F(PathwayTest, ReleasesEachParticleAtItsTimeWhereTheEmitterWas) {
    TestSection section("genPathway", 0, 2.5f);
    ASSERT_EQ(pathway(section, 10).load(), "");
    PathwayState *state = section.record<PathwayState>();
    ASSERT_EQ(state->system->count, 25) << "rate x duration";

    section.init(0);
    section.render(0.35f);
    /* 0, 0.1, 0.2 and 0.3 summed in single precision are all below 0.35 */
    float value[16];
    // s steps by 1.0f / 10.0f in float, so it carries the same single-precision rounding as the
    // release times it stands for. A double sum could differ in the last bit and fail
    // EXPECT_FLOAT_EQ.
    float s = 0;
    for (int i = 0; i < 25; i++, s += 1.0f / 10.0f) {
        const Particle &p = state->system->pool[i];
        SCOPED_TRACE(i);
        // The fifth particle is due at 0.4, after 0.35, so it and all later ones must still be
        // inactive; their spline evaluation is skipped.
        if (i >= 4) {
            EXPECT_FALSE(p.active);
            continue;
        }
        ASSERT_TRUE(p.active);
        // value gets the path's x, y and z at release time s, where the particle must be after its
        // first step.
        MotionCalcStep(section.section.splines[0], value, s);
        /* the first step moves with the speed from before it: none */
        EXPECT_FLOAT_EQ(p.position.x, value[0]);
        EXPECT_FLOAT_EQ(p.position.y, value[1]);
        EXPECT_FLOAT_EQ(p.position.z, value[2]);
        /* lastTime starts at 0: the first step is the local time */
        EXPECT_FLOAT_EQ(p.speed.x, p.acceleration.x * 0.35f);
    }
    // After the loop, value holds the path at the fourth release time, because later iterations
    // skip the evaluation; the emitter's x must equal it.
    EXPECT_FLOAT_EQ(state->emitter[0], value[0]) << "the last evaluated position";
}

TEST_F(PathwayTest, ANegativeLocalTimeReleasesNothing) {
    TestSection section("genPathway", 0, 2.5f);
    ASSERT_EQ(pathway(section, 10).load(), "");
    // Before the first release at 0 nothing is due, so rendering at -0.2 must leave all 25
    // particles inactive.
    section.init(-0.2f);
    section.render(-0.2f);
    for (int i = 0; i < 25; i++)
        EXPECT_FALSE(section.record<PathwayState>()->system->pool[i].active) << i;
}

TEST_F(PathwayTest, InitDrawsSignThenMagnitudeForXYZOfEveryParticle) {
    // A length of 0.3 at rate 10 gives the three particles whose draws are replayed below.
    TestSection section("genPathway", 0, 0.3f);
    ASSERT_EQ(pathway(section, 10).load(), "");
    rand_seed(0, 0);
    section.init(0);
    const ParticleSystem *system = section.record<PathwayState>()->system;
    ASSERT_EQ(system->count, 3);

    // The same seeds again, so the loop below draws what init drew, in the same order: x, y and z
    // of particle 0, then of particle 1, and so on.
    rand_seed(0, 0);
    for (int i = 0; i < system->count; i++) {
        const Particle &p = system->pool[i];
        const float got[3] = {p.acceleration.x, p.acceleration.y, p.acceleration.z};
        for (float coordinate : got) {
            // Each coordinate takes two draws: the low bit of the first picks the sign, and the
            // second mod 100 picks the magnitude. For example, an odd first draw and 37 give
            // -0.002 x 37 = -0.074.
            uint32_t sign = myRand(), magnitude = myRand() % 100;
            EXPECT_EQ(coordinate, (sign & 1 ? -0.002f : 0.002f) * (float)magnitude) << i;
            // The largest magnitude is 99 x 0.002 = 0.198; the small slack covers float rounding
            // of the product.
            EXPECT_LE(coordinate < 0 ? -coordinate : coordinate, 0.198f + 1e-6f);
        }
        EXPECT_FALSE(p.active);
        EXPECT_EQ(p.life, 1000.0f);
        EXPECT_EQ(p.color[0], 1.0f);
        EXPECT_EQ(p.color[1], 0.5f);
        EXPECT_EQ(p.color[2], 0.25f);
        EXPECT_EQ(p.color[3], 1.0f);
    }
}

TEST_F(PathwayTest, RefusesWhatItCannotPlay) {
    struct Case {
        const char *name;
        std::vector<float> params;
        bool string, spline;
        std::string message;
    } cases[] = {
        {"four floats", {10, 1, 1, 1}, true, true, "Script: five floats are needed in pathway"},
        {"rate 0", {0, 1, 1, 1, 1}, true, true, "Script: the pathway rate must be above 0"},
        {"negative rate", {-3, 1, 1, 1, 1}, true, true, "Script: the pathway rate must be above 0"},
        {"no texture",
         {10, 1, 1, 1, 1},
         false,
         true,
         "genPathway: a string naming the particle texture is needed"},
        {"no path",
         {10, 1, 1, 1, 1},
         true,
         false,
         "genPathway: a spline for the emitter path is needed"},
        {"too many",
         {1e7f, 1, 1, 1, 1},
         true,
         true,
         "genPathway: particles (rate x duration) above 1000000 are not supported (100000000 given)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection section("genPathway", 0, 10);
        // Each value goes in through its own params call, so four values make the four-param case.
        for (float value : c.params)
            section.params({value});
        if (c.string)
            section.string(IMAGE);
        if (c.spline)
            section.spline(PATH);
        // For the too-many case, rate 1e7 over the section's 10 seconds gives the 100000000 in the
        // message, above the 1000000 limit.
        EXPECT_EQ(section.load(), c.message);
    }
    TestSection flat("genPathway", 0, 10);
    // A two-channel spline passes every other check, so only the channel count can refuse it: the
    // path needs x, y and z.
    flat.params({10, 1, 1, 1, 1}).string(IMAGE).spline({{1, 2}});
    EXPECT_EQ(flat.load(), "Spline: 'spline0.spl' has 2 channels, 3 are needed");
}

/* ---------------------------------------------------------------------------
 * genMacroBox
 * ------------------------------------------------------------------------- */

class MacroBoxTest : public GlTest {};

void read_matrices(float projection[16], float modelview[16]) {
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
}

/* Window positions of every vertex drawn, through feedback mode. */
template <typename F> std::vector<float> feedback(F draw) {
    // GL writes into this buffer until the mode returns to GL_RENDER. Being static, its 32 KB stay
    // off the stack and are reused by each call, so the result is copied out.
    static GLfloat buffer[8192];
    glFeedbackBuffer(8192, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many floats were written, or a negative count when 8192
    // were not enough; a negative count fails the check and yields an empty vector.
    GLint size = glRenderMode(GL_RENDER);
    EXPECT_GE(size, 0);
    return std::vector<float>(buffer, buffer + (size > 0 ? size : 0));
}

TEST_F(MacroBoxTest, TurnsEachCopyOnTheProjectionAndLoadsTheCameraAgain) {
    TestSection section("genMacroBox", 0, 10);
    // Two boxes. The faded colour checked below fits a fade from the second param to the third
    // over the 10 seconds: at time 4, 0 + (1 - 0) x 0.4 gives alpha 0.4.
    ASSERT_EQ(section.params({2, 0, 1}).string(IMAGE).load(), "");
    Camera *camera = camera_initDefault();
    camera_locate(camera, 1, 2, 3);

    /* what the two copies must look like: the camera's view, then the turn */
    std::vector<float> want;
    // Box i is the camera's projection and modelview, with the projection turned by 26i + 4
    // degrees about (1, 2, 0): 4 degrees for the first box and 30 for the second. Each is drawn
    // through the skybox renderer.
    for (int i = 0; i < 2; i++) {
        camera_glprojection(camera);
        camera_glmatrix(camera);
        glMatrixMode(GL_PROJECTION);
        glRotatef(26.0f * i + 4.0f, 1, 2, 0);
        std::vector<float> copy =
            feedback([&] { skybox_render(section.record<MacroBoxState>()->box, camera); });
        want.insert(want.end(), copy.begin(), copy.end());
    }
    camera_glprojection(camera);
    camera_glmatrix(camera);
    float wantProjection[16], wantModelview[16];
    read_matrices(wantProjection, wantModelview);

    /* as the camera section below leaves them */
    camera_glprojection(camera);
    camera_glmatrix(camera);
    // render takes its camera from demoSystem, which is set back to NULL before the camera is
    // freed.
    demoSystem.camera = camera;
    std::vector<float> got = feedback([&] { section.render(4.0f); });
    ASSERT_EQ(got.size(), want.size()) << "two boxes of six faces";
    ASSERT_FALSE(got.empty());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], want[i], 1e-3f) << i;

    float projection[16], modelview[16];
    read_matrices(projection, modelview);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(projection[i], wantProjection[i]) << i;
        EXPECT_EQ(modelview[i], wantModelview[i]) << i;
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    expect_blend_function(GL_SRC_ALPHA, GL_ONE);
    expect_current_colour(0, 0, 0, 0.4f);
    demoSystem.camera = NULL;
    camera_free(camera);
}

TEST_F(MacroBoxTest, NoBoxesStillLoadTheCameraAndNoCameraMeansTheDefaultOne) {
    Camera *fallback = camera_initDefault();
    camera_glprojection(fallback);
    camera_glmatrix(fallback);
    float want[2][16];
    read_matrices(want[0], want[1]);
    demoSystem.camera = fallback;
    TestSection one("genMacroBox", 0, 10);
    ASSERT_EQ(one.params({1, 1, 0}).string(IMAGE).load(), "");
    std::vector<float> aroundDefault = feedback([&] { one.render(2.5f); });
    ASSERT_FALSE(aroundDefault.empty());

    // With no camera set, render must fall back to a default one and draw the same vertices as the
    // reference.
    demoSystem.camera = NULL;
    for (int boxes : {0, 1}) {
        SCOPED_TRACE(boxes);
        TestSection section("genMacroBox", 0, 10);
        ASSERT_EQ(section.params({(float)boxes, 1, 0}).string(IMAGE).load(), "");
        // The test matrices are loaded first, so any camera matrices found afterwards were loaded
        // by render itself, even when no box is drawn.
        kit_loadTestMatrices();
        std::vector<float> drawn = feedback([&] { section.render(2.5f); });
        if (boxes == 0)
            EXPECT_TRUE(drawn.empty());
        else
            EXPECT_EQ(drawn, aroundDefault);
        float got[2][16];
        read_matrices(got[0], got[1]);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(got[0][i], want[0][i]) << i;
            EXPECT_EQ(got[1][i], want[1][i]) << i;
        }
        // With params 1 and 0 at 2.5 of 10 seconds, 1 + (0 - 1) x 0.25 = 0.75.
        expect_current_colour(0, 0, 0, 0.75f);
    }
    camera_free(fallback);
}

TEST_F(MacroBoxTest, RefusesWhatItCannotPlay) {
    TestSection two("genMacroBox");
    EXPECT_EQ(two.params({1, 0}).string(IMAGE).load(),
              "Script: three params are needed in genMacrobox section");
    TestSection none("genMacroBox");
    EXPECT_EQ(none.params({1, 0, 1}).load(),
              "genMacroBox: a string naming the box image is needed");
    TestSection many("genMacroBox");
    EXPECT_EQ(many.params({5000, 0, 1}).string(IMAGE).load(),
              "genMacroBox: boxes above 1000 are not supported (5000 given)");
}

} // namespace

}  // namespace pathway_test
