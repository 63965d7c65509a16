/*
 * matrix_test.cpp - the matrix generators genImageMatrix, genParticleMatrix
 * and gen3Dmatrix in a real window: how many copies they draw (read from the
 * pixels their blending adds up), where the chain puts them (OpenGL's
 * feedback mode), the particle chain's positions, the colours and sizes, the
 * load checks, and the render state each leaves.
 *
 * Projection and modelview are the identity unless a test says otherwise, so
 * a 4 x 4 pixel image (4 x 4 model units) covers the whole render area.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "sections/matrix.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/scene_builder.h"
#include "support/section_kit.h"
#include "support/temp_dir.h"

#include <GL/gl.h>
#include <math.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace matrix_test {

namespace {

// Nine channels: scale x, y, z, then rotation about x, y, z in degrees, then translation x, y, z.
// All ones and zeros leave a copy unchanged.
const std::vector<float> IDENTITY = {1, 1, 1, 0, 0, 0, 0, 0, 0};

/* Uncompressed 24-bit TGA files of one colour, kept for the whole program. */
const std::string &image(unsigned char grey) {
    // The folder and the path table are static, so each grey level is written once on first use
    // and the returned reference stays valid for the whole program.
    static TempDir dir;
    static std::string paths[256];
    std::string &path = paths[grey];
    if (path.empty()) {
        path = dir.file("grey" + std::to_string(grey) + ".tga");
        tga_fill(path, 4, 4, {grey, grey, grey});
    }
    return path;
}

/* The pixel at the middle of the render area. */
Rgb middle() {
    unsigned char p[4];
    // The alpha byte is read but dropped, since near_colour compares only red, green and blue.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(GLTEST_RTT_WIDTH / 2, GLTEST_RTT_HEIGHT / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

int byte(float value) {
    // lroundf rounds half away from zero, so 0.5 gives 127.5 and then 128, and 0.4 gives 102.
    return (int)lroundf(value * 255.0f);
}

class MatrixTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Debug drawing is switched off before and after each test, because one test turns it on.
        demoSystem.debug = 0;
        tex_reset_bind();
        begin_frame();
    }
    void TearDown() override {
        demoSystem.debug = 0;
        mySection = nullptr;
    }
    /* A cleared render area, identity matrices, a colour no section sets. */
    void begin_frame() {
        gltest_resetState();
        gldrv_initRender();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The tests can tell whether a render set the current colour or left it alone, as happens
        // when zero copies are drawn.
        glColor4f(0.125f, 0.25f, 0.375f, 0.5f);
    }
};

/* A loaded image matrix: N copies, modulation, saturation mode, its splines. */
void image_matrix(TestSection &s, float copies, float modulate, float saturation,
                  const std::vector<std::vector<float>> &colour,
                  const std::vector<float> &place = IDENTITY,
                  const std::vector<float> &step = IDENTITY) {
    // Three params (copies, modulation, saturation), one white image, then placement, step and
    // colour in that order, which the section sees as splines 0, 1 and 2. ASSERT_EQ returns only
    // from this helper, so the caller goes on after a failed load.
    s.params({copies, modulate, saturation}).string(image(255));
    s.constant(place).constant(step).spline(colour);
    ASSERT_EQ(s.load(), "");
}

/* ---------------------------------------------------------------------------
 * genImageMatrix
 * ------------------------------------------------------------------------- */

TEST_F(MatrixTest, ImageMatrixDrawsACopyForEveryWholeNumberBelowN) {
    struct Case {
        const char *name;
        float copies;
        float modulate, saturation;
        std::vector<float> colour;
        Rgb want;
    };
    // With blending set to source alpha and one, copies add colour times alpha. So 2.5 copies of
    // red 0.25 give 3 * 63.75 = 191, and five give 319, clamped to 255. With saturation 1 the
    // destination is scaled by one minus alpha, so two copies at 0.5 give 127.5 and then 191.
    const Case cases[] = {
        {"none", 0, 1, 0, {0.25f, 0.125f, 0, 1}, {0, 0, 0}},
        {"one", 1, 1, 0, {0.25f, 0.125f, 0, 1}, {64, 32, 0}},
        {"2.5 draws three", 2.5f, 1, 0, {0.25f, 0.125f, 0, 1}, {191, 96, 0}},
        {"five saturate", 5, 1, 0, {0.25f, 0.125f, 0, 1}, {255, 159, 0}},
        {"negative draws none", -2, 1, 0, {0.25f, 0.125f, 0, 1}, {0, 0, 0}},
        {"the alpha weighs each copy", 2, 1, 0, {1, 1, 1, 0.25f}, {128, 128, 128}},
        {"replace: the image's white at the colour's alpha",
         2,
         0,
         0,
         {0, 0, 0, 0.25f},
         {128, 128, 128}},
        {"transparency: each copy covers half", 2, 1, 1, {1, 1, 1, 0.5f}, {191, 191, 191}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection s("genImageMatrix");
        image_matrix(s, c.copies, c.modulate, c.saturation, {c.colour});
        begin_frame();
        RenderState found;
        // RenderState is taken just before the render and checked right after it.
        s.render(3.0f);
        EXPECT_TRUE(near_colour(middle(), c.want));
        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, c.saturation ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        // When no copy is drawn, the colour set in begin_frame stays current.
        if (c.copies > 0)
            expect_current_colour(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        else
            expect_current_colour(0.125f, 0.25f, 0.375f, 0.5f);
    }
}

TEST_F(MatrixTest, ImageMatrixCopyIShowsTheColourAtITimesTOverN) {
    /* red rises over the 10 seconds; green stays; the sum tells the times */
    const std::vector<std::vector<float>> colour = {
        {0, 0.1f, 0, 1}, {0.05f, 0.1f, 0, 1}, {0.2f, 0.1f, 0, 1}, {0.3f, 0.1f, 0, 1}};
    struct Case {
        float copies, t;
        std::vector<float> times;
    };
    // Copy i samples the colour spline at i * t / N for each whole i below N. For example, 2.5
    // copies at t = 5 sample times 0, 2 and 4.
    const Case cases[] = {
        {4, 8, {0, 2, 4, 6}},
        {2.5f, 5, {0, 2, 4}},
        {3, 0, {0, 0, 0}},
        {1, 9, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.copies << " copies at " << c.t);
        TestSection s("genImageMatrix");
        image_matrix(s, c.copies, 1, 0, colour);
        // The expected red is the spline's own values summed, so the result does not depend on how
        // the spline interpolates. Green is 0.1 per copy, for example 0.4 * 255 = 102 for four
        // copies.
        float red = 0, value[MOTION_MAX_CHANNELS] = {0};
        for (float time : c.times) {
            MotionCalcStep(s.section.splines[2], value, time);
            red += value[0];
        }
        begin_frame();
        s.render(c.t);
        EXPECT_TRUE(near_colour(middle(), {byte(red), byte(0.1f * c.times.size()), 0}));
        /* the last copy's colour stays current */
        expect_current_colour(value[0], value[1], value[2], value[3]);
    }
}

/* Vertices that feedback mode saw, in device coordinates, in drawing order. */
std::vector<std::vector<float>> feedback(TestSection &s, float t) {
    // A static buffer of 16384 floats. glRenderMode returns a negative count if feedback overflows
    // it.
    static std::vector<GLfloat> buffer(1 << 14);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_2D feedback returns only window x and y, and nothing reaches the framebuffer until the
    // mode goes back to GL_RENDER.
    glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    s.render(t);
    GLint size = glRenderMode(GL_RENDER);
    EXPECT_GE(size, 0) << "feedback buffer overflow";
    std::vector<std::vector<float>> seen;
    // Each entry must be a polygon token, then a vertex count, then that many x, y pairs; each
    // pair is mapped through the viewport back to the range -1 to 1.
    for (GLint i = 0; i < size;) {
        GLenum token = (GLenum)buffer[i++];
        EXPECT_EQ(token, (GLenum)GL_POLYGON_TOKEN);
        int count = (int)buffer[i++];
        for (int v = 0; v < count; v++, i += 2)
            seen.push_back({(buffer[i] - viewport[0]) / viewport[2] * 2 - 1,
                            (buffer[i + 1] - viewport[1]) / viewport[3] * 2 - 1});
    }
    return seen;
}

TEST_F(MatrixTest, ImageMatrixPlacesCopyIUnderTheChainAndISteps) {
    /* Placement: moved by (0.2, 0, 0), turned 90 degrees about z, scaled to
     * 0.025 (the image's half-size 2 becomes 0.05). Step: 4 units (0.1 once
     * placed) along x, turned 90 degrees about z. Moved first, then turned,
     * then scaled, the copies' centres walk round a square of side 0.1; the
     * other order puts copy 1 at (0.1, 0). */
    TestSection s("genImageMatrix");
    image_matrix(s, 4, 1, 0, {{1, 1, 1, 1}}, {0.025f, 0.025f, 1, 0, 0, 90, 0.2f, 0, 0},
                 {1, 1, 1, 0, 0, 90, 4, 0, 0});
    std::vector<std::vector<float>> seen = feedback(s, 1);
    // The vertex list is split into four equal runs in drawing order, which holds only if every
    // copy gives the same vertex count.
    ASSERT_EQ(seen.size() % 4, 0u);
    ASSERT_FALSE(seen.empty());
    const float centres[4][2] = {{0.2f, 0}, {0.2f, 0.1f}, {0.1f, 0.1f}, {0.1f, 0}};
    size_t perCopy = seen.size() / 4;
    for (int copy = 0; copy < 4; copy++) {
        // The minimum and maximum start outside the -1 to 1 device range so the first vertex sets
        // them. Each copy's box is then checked for its centre and its 0.1 side.
        float x0 = 9, x1 = -9, y0 = 9, y1 = -9;
        for (size_t v = copy * perCopy; v < (copy + 1) * perCopy; v++) {
            x0 = fminf(x0, seen[v][0]);
            x1 = fmaxf(x1, seen[v][0]);
            y0 = fminf(y0, seen[v][1]);
            y1 = fmaxf(y1, seen[v][1]);
        }
        EXPECT_NEAR((x0 + x1) / 2, centres[copy][0], 1e-3) << "copy " << copy;
        EXPECT_NEAR((y0 + y1) / 2, centres[copy][1], 1e-3) << "copy " << copy;
        EXPECT_NEAR(x1 - x0, 0.1f, 1e-3) << "copy " << copy;
        EXPECT_NEAR(y1 - y0, 0.1f, 1e-3) << "copy " << copy;
    }
}

/* ---------------------------------------------------------------------------
 * genParticleMatrix
 * ------------------------------------------------------------------------- */

/* A loaded particle matrix; the first particle at `first`, step L, A, B, S. */
void particle_matrix(TestSection &s, float count, const std::vector<float> &first,
                     const std::vector<float> &step,
                     const std::vector<float> &colour = {1, 1, 1, 1}, float modulate = 1,
                     float saturation = 0) {
    // Three params, one white image, then three constants: the first position (three channels),
    // the step L, A, B, S (four) and the colour (four).
    s.params({count, modulate, saturation}).string(image(255));
    s.constant(first).constant(step).constant(colour);
    ASSERT_EQ(s.load(), "");
}

TEST_F(MatrixTest, ParticleMatrixChainsStepsInSphericalCoordinates) {
    struct Case {
        const char *name;
        float count;
        std::vector<float> step;              /* L, A, B, S */
        std::vector<std::vector<float>> want; /* positions, from (1, 2, 3) */
    };
    // Steps start along +z, and each step adds its azimuth A and elevation B to the turn so far.
    // With A = 90 the first step already goes along +x, then -z, then -x, and ends back at the
    // start. With B = 90 the walk climbs along +y and then turns back along -z.
    const Case cases[] = {
        {"straight along +z", 4, {1, 0, 0, 1}, {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 2, 6}}},
        {"azimuth 90 closes a square",
         5,
         {1, 90, 0, 1},
         {{1, 2, 3}, {2, 2, 3}, {2, 2, 2}, {1, 2, 2}, {1, 2, 3}}},
        {"elevation 90 climbs, then turns back",
         3,
         {2, 0, 90, 1},
         {{1, 2, 3}, {1, 4, 3}, {1, 4, 1}}},
        {"7.9 particles are 7",
         7.9f,
         {0.5f, 0, 0, 1},
         {{1, 2, 3}, {1, 2, 3.5f}, {1, 2, 4}, {1, 2, 4.5f}, {1, 2, 5}, {1, 2, 5.5f}, {1, 2, 6}}},
        {"one particle has no step", 1, {1, 45, 45, 1}, {{1, 2, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection s("genParticleMatrix");
        particle_matrix(s, c.count, {1, 2, 3}, c.step);
        s.render(0.5f);
        // Positions are read from the particle pool in the record, so they come from the chain
        // alone and not from pixels. The count is the whole part of the param, so 7.9 gives 7.
        const ParticleSystem *system = s.record<ParticleMatrixState>()->system;
        ASSERT_EQ(system->count, (int)c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) {
            const Vector &p = system->pool[i].position;
            EXPECT_NEAR(p.x, c.want[i][0], 1e-6) << "particle " << i;
            EXPECT_NEAR(p.y, c.want[i][1], 1e-6) << "particle " << i;
            EXPECT_NEAR(p.z, c.want[i][2], 1e-6) << "particle " << i;
            EXPECT_TRUE(system->pool[i].active);
        }
    }
}

TEST_F(MatrixTest, ParticleMatrixTurnsItsAnglesInDoublePrecision) {
    /* cos of 90 degrees is -4.4e-8 in single precision and -2e-10 in double
     * with this value of pi: the first step along x leaves z that close to 0. */
    TestSection s("genParticleMatrix");
    particle_matrix(s, 2, {0, 0, 0}, {1, 90, 0, 1});
    s.render(0);
    const Vector &p = s.record<ParticleMatrixState>()->system->pool[1].position;
    // x comes out exactly 1, while z keeps only the double-precision residue.
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_LT(fabsf(p.z), 1e-9f);
    EXPECT_NE(p.z, 0.0f) << "the rounded pi of the chain leaves a trace";
}

TEST_F(MatrixTest, ParticleMatrixColoursSizesAndBlendsItsParticles) {
    struct Case {
        const char *name;
        float count;
        std::vector<float> step; /* L, A, B, S */
        std::vector<float> colour;
        float modulate, saturation;
        Rgb want;
    };
    // Particles blend like the image matrix. Two at 0.4, 0.2, 0.1 give 204, 102, 51. Three give
    // 306, 153 and 76.5, so red clamps to 255 and blue rounds to 77. A size of 0.001 draws too
    // small to cover the middle pixel.
    const Case cases[] = {
        {"two on one spot add up", 2, {0, 0, 0, 0.5f}, {0.4f, 0.2f, 0.1f, 1}, 1, 0, {204, 102, 51}},
        {"three saturate", 3, {0, 0, 0, 0.5f}, {0.4f, 0.2f, 0.1f, 1}, 1, 0, {255, 153, 77}},
        {"transparency covers half each",
         2,
         {0, 0, 0, 0.5f},
         {1, 1, 1, 0.5f},
         1,
         1,
         {191, 191, 191}},
        {"without modulation the image's white at the alpha",
         2,
         {0, 0, 0, 0.5f},
         {0, 0, 0, 0.25f},
         0,
         0,
         {128, 128, 128}},
        {"a size too small to reach the middle",
         1,
         {0, 0, 0, 0.001f},
         {1, 1, 1, 1},
         1,
         0,
         {0, 0, 0}},
        {"the second particle, one step along x, misses the middle",
         2,
         {1, 90, 0, 0.5f},
         {0.4f, 0.2f, 0.1f, 1},
         1,
         0,
         {102, 51, 26}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection s("genParticleMatrix");
        particle_matrix(s, c.count, {0, 0, 0}, c.step, c.colour, c.modulate, c.saturation);
        begin_frame();
        RenderState found;
        s.render(1);
        EXPECT_TRUE(near_colour(middle(), c.want));
        // The system's size is the step's S channel, 0.5 in most cases.
        EXPECT_EQ(s.record<ParticleMatrixState>()->system->size, c.step[3]);
        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, c.saturation ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        expect_current_colour(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
    }
}

TEST_F(MatrixTest, ParticleMatrixBelowOneParticleDrawsNothing) {
    // NaN and every value under one give a count of 0 right after load. The blend function is
    // still set, to source alpha and one for saturation 0.
    for (float count : {0.0f, 0.99f, -3.0f, NAN}) {
        SCOPED_TRACE(count);
        TestSection s("genParticleMatrix");
        particle_matrix(s, count, {0, 0, 0}, {0, 0, 0, 2});
        EXPECT_EQ(s.record<ParticleMatrixState>()->system->count, 0);
        begin_frame();
        RenderState found;
        s.render(1);
        EXPECT_TRUE(near_colour(middle(), {0, 0, 0}));
        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, GL_ONE);
    }
}

/* ---------------------------------------------------------------------------
 * gen3Dmatrix
 * ------------------------------------------------------------------------- */

/* A loaded 3D matrix whose model is then swapped for a square over the whole
 * render area at depth 0, facing the viewer. */
struct Matrix3d {
    TestSection s{"gen3Dmatrix"};
    SceneBuilder builder;

    Matrix3d(const char *mode, const std::vector<float> &params, unsigned char grey = 64) {
        // Params are pushed one per call. Then come four strings: an image of the given grey, the
        // model folder, the model file and the drawing-mode word. Placement and step are both
        // identity.
        for (float p : params)
            s.params({p});
        s.string(image(grey)).string(FIXTURES_DIR "/3ds/").string("scene.3ds").string(mode);
        s.constant(IDENTITY).constant(IDENTITY);
        EXPECT_EQ(s.load(), "");
        builder.mesh("square");
        builder.quad(-1, -1, 1, 1, 0, nullptr);
        // When load fails there is no record, and the model is left as loaded.
        if (Matrix3dState *state = s.record<Matrix3dState>())
            state->model = builder.build();
    }
};

TEST_F(MatrixTest, Matrix3dDrawsItsCopiesInTheModeOfItsWord) {
    struct Case {
        const char *name;
        const char *mode;
        std::vector<float> params;
        Rgb want;
        bool blendLeftOn;
    };
    /* codes 8, 2: source alpha, one (the copies add up); 2, 2: one, one */
    const Case cases[] = {
        {"Color, 2.5 copies", "Color", {2.5f, 8, 2, 0.25f, 0.5f, 0}, {191, 255, 0}, false},
        {"Color, none", "Color", {0, 8, 2, 0.25f, 0.5f, 0}, {0, 0, 0}, false},
        {"Environment, 2.5 copies of a grey image",
         "Environment",
         {2.5f, 2, 2},
         {192, 192, 192},
         false},
        {"Environment, one", "Environment", {1, 2, 2}, {64, 64, 64}, false},
        {"lower-case color draws nothing", "color", {3, 8, 2, 1, 1, 1}, {0, 0, 0}, true},
        {"another word draws nothing", "Wireframe", {3, 2, 2, 1, 1, 1}, {0, 0, 0}, true},
        {"another word with source -1", "color", {3, -1, 2, 1, 1, 1}, {0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3d m(c.mode, c.params);
        begin_frame();
        RenderState found;
        m.s.render(2);
        EXPECT_TRUE(near_colour(middle(), c.want));
        // A mode word other than Color or Environment leaves blending on, unless the source code
        // is -1.
        expect_render_state(found, c.blendLeftOn ? LEAVES_BLEND : LEAVES_NOTHING);
        EXPECT_EQ((bool)glIsEnabled(GL_BLEND), c.blendLeftOn);
        // The blend function is checked only for the two codes the cases use.
        if (c.params[1] == 8)
            expect_blend_function(GL_SRC_ALPHA, GL_ONE);
        else if (c.params[1] == 2)
            expect_blend_function(GL_ONE, GL_ONE);
        // Color mode leaves the param colour current, with alpha 1.
        if (std::string(c.mode) == "Color")
            expect_current_colour(c.params[3], c.params[4], c.params[5], 1);
    }
}

TEST_F(MatrixTest, Matrix3dColorWithParam6OneDrawsOverNearerGeometry) {
    // Param 6 takes the values 0, 1 and 2; only 1 draws the green model over the nearer red
    // square, while 0 and 2 leave red at the middle.
    for (float over : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(over);
        Matrix3d m("Color", {1, -1, 0, 0, 1, 0, over});
        begin_frame();
        /* a red square nearer than the model */
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -0.5f);
        glVertex3f(1, -1, -0.5f);
        glVertex3f(1, 1, -0.5f);
        glVertex3f(-1, 1, -0.5f);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        RenderState found;
        m.s.render(1);
        EXPECT_TRUE(near_colour(middle(), over == 1 ? Rgb{0, 255, 0} : Rgb{255, 0, 0}));
        expect_render_state(found);
    }
}

TEST_F(MatrixTest, Matrix3dColorKeepsItsColourUnderTheDebugAxes) {
    demoSystem.debug = 1;
    // Two copies of 0.5 green with source -1 read 128, not 255, so the copies do not add up in
    // this mode.
    Matrix3d m("Color", {2, -1, 0, 0, 0.5f, 0});
    begin_frame();
    RenderState found;
    m.s.render(1);
    /* away from the axes at the origin */
    unsigned char p[4];
    glReadPixels(GLTEST_RTT_WIDTH / 4, GLTEST_RTT_HEIGHT / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_TRUE(near_colour({p[0], p[1], p[2]}, {0, 128, 0}));
    expect_render_state(found);
}

/* ---------------------------------------------------------------------------
 * Load checks
 * ------------------------------------------------------------------------- */

TEST_F(MatrixTest, LoadRefusesMissingOrUnfitInputs) {
    // The constants are named by channel count: nine for placement and step, four for colour or
    // particle step, and three for a first position or a short colour.
    const std::vector<float> nine = IDENTITY, eight = {1, 1, 1, 0, 0, 0, 0, 0};
    const std::vector<float> four = {1, 1, 1, 1}, three = {1, 1, 1};
    struct Case {
        const char *name;
        const char *type;
        std::vector<float> params;
        int strings;
        std::vector<std::vector<float>> splines; /* constants */
        std::string message;
    };
    // An empty message means the load succeeded. Copies up to 10000 are accepted, while 10000.5
    // and 20000 are refused; particles are refused above 1000000. Splines are named spline0,
    // spline1 and spline2 in the order they are added.
    const Case cases[] = {
        {"image: fine", "genImageMatrix", {2, 1, 1}, 1, {nine, nine, four}, ""},
        {"image: no params at all is fine", "genImageMatrix", {}, 1, {nine, nine, four}, ""},
        {"image: two splines",
         "genImageMatrix",
         {1},
         1,
         {nine, nine},
         "ImageMatrix needs three splines to work, not 2"},
        {"image: four splines",
         "genImageMatrix",
         {1},
         1,
         {nine, nine, four, four},
         "ImageMatrix needs three splines to work, not 4"},
        {"image: no image",
         "genImageMatrix",
         {1},
         0,
         {nine, nine, four},
         "genImageMatrix: a string naming the image file is needed"},
        {"image: short step",
         "genImageMatrix",
         {1},
         1,
         {nine, eight, four},
         "Spline: 'spline1.spl' has 8 channels, 9 are needed"},
        {"image: short colour",
         "genImageMatrix",
         {1},
         1,
         {nine, nine, three},
         "Spline: 'spline2.spl' has 3 channels, 4 are needed"},
        {"image: modulation 2",
         "genImageMatrix",
         {1, 2},
         1,
         {nine, nine, four},
         "Invalid parameter for texture modulation in ImageMatrix: 2.000000"},
        {"image: saturation 0.5",
         "genImageMatrix",
         {1, 0, 0.5f},
         1,
         {nine, nine, four},
         "Invalid parameter for texture saturation mode in ImageMatrix: 0.500000"},
        {"image: 10000 copies", "genImageMatrix", {10000}, 1, {nine, nine, four}, ""},
        {"image: 10000.5 copies",
         "genImageMatrix",
         {10000.5f},
         1,
         {nine, nine, four},
         "genImageMatrix: copies above 10000 are not supported (10000.5 given)"},
        {"particles: fine", "genParticleMatrix", {3, 1, 1}, 1, {three, four, four}, ""},
        {"particles: no image",
         "genParticleMatrix",
         {3},
         0,
         {three, four, four},
         "genParticleMatrix: a string naming the particle image is needed"},
        {"particles: two splines",
         "genParticleMatrix",
         {3},
         1,
         {three, four},
         "genParticleMatrix: three splines are needed (first particle, step, colour)"},
        {"particles: short first position",
         "genParticleMatrix",
         {3},
         1,
         {{1, 1}, four, four},
         "Spline: 'spline0.spl' has 2 channels, 3 are needed"},
        {"particles: step without size",
         "genParticleMatrix",
         {3},
         1,
         {three, three, four},
         "Spline: 'spline1.spl' has 3 channels, 4 are needed"},
        {"particles: short colour",
         "genParticleMatrix",
         {3},
         1,
         {three, four, three},
         "Spline: 'spline2.spl' has 3 channels, 4 are needed"},
        {"particles: modulation -1",
         "genParticleMatrix",
         {3, -1},
         1,
         {three, four, four},
         "Invalid parameter for texture modulation in ParticleMatrix: -1.000000"},
        {"particles: saturation 2",
         "genParticleMatrix",
         {3, 0, 2},
         1,
         {three, four, four},
         "Invalid parameter for texture saturation mode in ParticleMatrix: 2.000000"},
        {"particles: 1000001",
         "genParticleMatrix",
         {1000001},
         1,
         {three, four, four},
         "genParticleMatrix: particles above 1000000 are not supported (1000001 given)"},
        {"model: fine", "gen3Dmatrix", {1, -1}, 4, {nine, nine}, ""},
        {"model: three strings",
         "gen3Dmatrix",
         {1, -1},
         3,
         {nine, nine},
         "gen3Dmatrix: four strings are needed (environment image, model folder, model file, "
         "drawing mode)"},
        {"model: one spline",
         "gen3Dmatrix",
         {1, -1},
         4,
         {nine},
         "gen3Dmatrix: two splines are needed (chain placement, step)"},
        {"model: short placement",
         "gen3Dmatrix",
         {1, -1},
         4,
         {eight, nine},
         "Spline: 'spline0.spl' has 8 channels, 9 are needed"},
        {"model: 20000 copies",
         "gen3Dmatrix",
         {20000, -1},
         4,
         {nine, nine},
         "gen3Dmatrix: copies above 10000 are not supported (20000 given)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection s(c.type);
        // Params go in one per call, so an empty list loads a section with no params.
        for (float p : c.params)
            s.params({p});
        const std::string strings[4] = {image(255), FIXTURES_DIR "/3ds/", "scene.3ds", "Color"};
        // gen3Dmatrix takes the four strings in order, while the other types repeat the white
        // image for each string.
        for (int i = 0; i < c.strings; i++)
            s.string(std::string(c.type) == "gen3Dmatrix" ? strings[i] : image(255));
        for (const std::vector<float> &spline : c.splines)
            s.constant(spline);
        EXPECT_EQ(s.load(), c.message);
    }
}

} // namespace

}  // namespace matrix_test
