/*
 * particletex_test.cpp - genParticletex in a real window: which pixels
 * become particles and with what colour for every file kind, the scatter
 * drawn from myRand, the gathering over the section's life, the opacity
 * byte, the finished picture on screen, one batch with one bind, the limits
 * and the refusals.
 */
#include "gl/gldrv.h"
#include "gl/tga.h"
#include "resources/texture.h"
#include "scene/random.h"
#include "sections/particletex.h"
#include "support/gl_calls.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"
#include "support/temp_dir.h"

#include <GL/gl.h>
#include <math.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace particletex_test {

namespace {

// Every fixture picture is looked up under FIXTURES_DIR in its images folder.
std::string image(const char *name) {
    return std::string(FIXTURES_DIR) + "/images/" + name;
}

/* A 24-bit TGA of `rows` (top row first). */
std::string write_picture(const TempDir &dir, const char *name,
                          const std::vector<std::vector<Rgb>> &rows) {
    // The width comes from the first row alone, so `rows` must not be empty and every row must be
    // as long as the first.
    int height = (int)rows.size(), width = (int)rows[0].size();
    std::vector<unsigned char> rgb;
    // The rows go out last first, so the byte buffer starts with the bottom row even though the
    // caller lists the top row first.
    for (int y = height - 1; y >= 0; y--)
        for (const Rgb &p : rows[(size_t)y])
            for (int v : {p.r, p.g, p.b})
                rgb.push_back((unsigned char)v);
    std::string path = dir.file(name);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // that return void.
    EXPECT_EQ(tga_save(path.c_str(), rgb.data(), width, height, 0), 1);
    return path;
}

// One particle as expected in pool order: the pixel's row and column in the picture, counted from
// its top row, and the colour it should carry.
struct Expected {
    int row, column;
    Rgb colour;
};

class ParticletexTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
    }
    void TearDown() override {
        tex_reset_bind();
    }

    /* Params: spacing, size, range, centre xyz, opacities. */
    static void picture(TestSection &section, const std::string &source, float range = 1,
                        float spacing = 1, float size = 1, float from = 1, float to = 1) {
        // The second string is always rgb24.tga. The eight parameters are spacing, size, range, a
        // centre at the origin, then the starting and ending opacity.
        section.string(source).string(image("rgb24.tga"));
        section.params({spacing, size, range, 0, 0, 0, from, to});
    }

    static void expect_particles(const ParticletexState *state,
                                 const std::vector<Expected> &expected, int tolerance = 0) {
        // ASSERT stops the test before the loop can index past `count`. The default tolerance of 0
        // demands exact colours.
        ASSERT_EQ(state->count, (int)expected.size());
        for (size_t i = 0; i < expected.size(); i++) {
            SCOPED_TRACE(i);
            const PixelParticle &p = state->pool[i];
            EXPECT_EQ(p.row, expected[i].row);
            EXPECT_EQ(p.column, expected[i].column);
            EXPECT_TRUE(
                near_colour({p.color[0], p.color[1], p.color[2]}, expected[i].colour, tolerance));
        }
    }
};

// Pixels go in row order, top row first. A sum of 153 averages 51 and is kept, while 50 + 50 + 51
// = 151 averages 50 in whole numbers and is dropped, like the flat 50. Pure red averages 85.
TEST_F(ParticletexTest, BrightPixelsHaveAnAverageAboveFifty) {
    TempDir dir;
    std::string path = write_picture(
        dir, "p.tga",
        {{{51, 51, 51}, {50, 50, 51}, {0, 0, 153}}, {{0, 0, 0}, {255, 0, 0}, {50, 50, 50}}});
    TestSection section("genParticletex");
    picture(section, path);
    ASSERT_EQ(section.load(), "");
    expect_particles(section.record<ParticletexState>(),
                     {{0, 0, {51, 51, 51}}, {0, 2, {0, 0, 153}}, {1, 1, {255, 0, 0}}});
}

TEST_F(ParticletexTest, EveryFileKindGivesItsOwnColours) {
    /* The fixtures' 3 x 2 cells: red, green (alpha 200), blue (150); white
     * (100), black (50), (40, 120, 200) (0). Alpha below half is no
     * particle; black is too dark. */
    const std::vector<Expected> opaque = {{0, 0, {255, 0, 0}},
                                          {0, 1, {0, 255, 0}},
                                          {0, 2, {0, 0, 255}},
                                          {1, 0, {255, 255, 255}},
                                          {1, 2, {40, 120, 200}}};
    // Only the first three cells have alpha of at least half (255, 200, 150), so the translucent
    // files keep just those.
    const std::vector<Expected> translucent(opaque.begin(), opaque.begin() + 3);
    struct Case {
        const char *file;
        // A reference is enough because both vectors outlive the loop over the cases.
        const std::vector<Expected> &expected;
    };
    for (const Case &c :
         {Case{"rgb24.tga", opaque}, Case{"rgb24.bmp", opaque}, Case{"rgba32.tga", translucent},
          Case{"rgba32.bmp", translucent}, Case{"rgba32_fields.bmp", translucent}}) {
        SCOPED_TRACE(c.file);
        TestSection section("genParticletex");
        picture(section, image(c.file));
        ASSERT_EQ(section.load(), "");
        expect_particles(section.record<ParticletexState>(), c.expected);
    }

    /* JPEG: 16 x 16 cells, lossy; the centre of each cell keeps its colour. */
    const Rgb cells[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                             {{255, 255, 255}, {0, 0, 0}, {40, 120, 200}}};
    TestSection jpeg("genParticletex");
    picture(jpeg, image("rgb.jpg"));
    ASSERT_EQ(jpeg.load(), "");
    const ParticletexState *state = jpeg.record<ParticletexState>();
    int centres = 0;
    for (int i = 0; i < state->count; i++) {
        const PixelParticle &p = state->pool[i];
        // Only offset 8 in each 16-pixel cell is checked, away from the blurred cell edges. The
        // black cell gives no particle there, so six cells yield five centres.
        if (p.row % 16 != 8 || p.column % 16 != 8)
            continue;
        centres++;
        const Rgb want = cells[p.row / 16][p.column / 16];
        SCOPED_TRACE(::testing::Message() << "cell " << p.column / 16 << ", " << p.row / 16);
        // A tolerance of 8 absorbs the JPEG's lossy colour shifts.
        EXPECT_TRUE(near_colour({p.color[0], p.color[1], p.color[2]}, want, 8));
    }
    EXPECT_EQ(centres, 5);
}

TEST_F(ParticletexTest, ScatterTakesSignThenMagnitudeFromMyRand) {
    TestSection section("genParticletex");
    picture(section, image("rgb24.tga"), 10);
    // Reseeding between setup and load makes the scatter start from the default seeds. Range 10
    // gives magnitudes 0 to 9, each signed by the parity of the draw before it.
    rand_seed(0, 0);
    ASSERT_EQ(section.load(), "");
    const ParticletexState *state = section.record<ParticletexState>();
    /* Default seeds: 1724332705 (odd: minus), 3976122 mod 10 = 2; 3039582326
     * (even), 2235629930 mod 10 = 0; ... */
    const float scatter[5][3] = {{-2, 0, -7}, {-6, 5, -5}, {-6, -3, 2}, {-2, 8, 4}, {6, 4, 2}};
    ASSERT_EQ(state->count, 5);
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(state->pool[i].scatter[c], scatter[i][c]) << i << ", " << c;
            // Just after load each particle sits at its scatter, as at the start of the gather.
            EXPECT_EQ(state->pool[i].position[c], scatter[i][c]) << i << ", " << c;
        }
    // SEED_X is recorded after the load's draws. Replaying 30 draws, five particles times six,
    // from the default seeds must reach the same state.
    uint32_t x = SEED_X;
    rand_seed(0, 0);
    for (int i = 0; i < 30; i++)
        myRand();
    EXPECT_EQ(x, SEED_X) << "six numbers per particle";

    /* A range of 1 scatters nothing. */
    TestSection still("genParticletex");
    // A range of 1.9 gives zero scatter like 1: the range acts as a whole number, and any draw mod
    // 1 is 0.
    picture(still, image("rgb24.tga"), 1.9f);
    ASSERT_EQ(still.load(), "");
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(still.record<ParticletexState>()->pool[i].scatter[c], 0.0f);
}

TEST_F(ParticletexTest, ParticlesGatherAlongAHalfCosine) {
    /* Section from 2 to 12; spacing 0.5 on a 3 x 2 picture: half sizes 0.75
     * and 0.5. */
    TestSection section("genParticletex", 2, 12);
    picture(section, image("rgb24.tga"), 1000, 0.5f);
    ASSERT_EQ(section.load(), "");
    ParticletexState *state = section.record<ParticletexState>();
    // The half sizes come from 3 x 0.5 / 2 = 0.75 across and 2 x 0.5 / 2 = 0.5 down.
    EXPECT_EQ(state->halfWidth, 0.75f);
    EXPECT_EQ(state->halfHeight, 0.5f);
    struct Case {
        float t, h;
    };
    // Times count from the section's start over its length of 10. The factor h is 0.5 cos(pi t /
    // 10) + 0.5, giving 1, 0.5 and 0.
    for (const Case &c : {Case{0, 1}, Case{5, 0.5f}, Case{10, 0}}) {
        SCOPED_TRACE(c.t);
        section.render(c.t);
        for (int i = 0; i < state->count; i++) {
            const PixelParticle &p = state->pool[i];
            // The row feeds the first coordinate, offset by the half height, and the column feeds
            // the second, offset by the half width.
            EXPECT_EQ(p.position[0], p.scatter[0] * c.h + 0.5f * p.row - 0.5f) << i;
            EXPECT_EQ(p.position[1], p.scatter[1] * c.h + 0.5f * p.column - 0.75f) << i;
            EXPECT_EQ(p.position[2], p.scatter[2] * c.h) << i;
        }
    }
    /* At the end: exactly on the grid. */
    EXPECT_EQ(state->pool[4].position[0], 0.0f);
    // pool[4] is row 1, column 2: 0.5 x 1 - 0.5 = 0 and 0.5 x 2 - 0.75 = 0.25.
    EXPECT_EQ(state->pool[4].position[1], 0.25f);
    EXPECT_EQ(state->pool[4].position[2], 0.0f);
    /* A quarter of the way, slowly: 0.5 cos(pi / 4) + 0.5. */
    section.render(2.5f);
    const PixelParticle &p = state->pool[0];
    EXPECT_NEAR(p.position[2], p.scatter[2] * 0.85355339f, 1e-3f);
}

TEST_F(ParticletexTest, OpacityIsTheLowByteOfTheFadedValue) {
    struct Case {
        float from, to, t;
        int loaded, alpha;
    };
    // Opacity fades linearly: 1 to 0 at 2.5 gives 0.75 x 255 = 191.25, which becomes 191. A steady
    // 1.2 gives 306, whose low byte is 50. Likewise -0.5 gives -127, whose low byte is 129.
    const Case cases[] = {
        {0, 1, 0, 0, 0},        {0, 1, 5, 0, 127},       {0, 1, 10, 0, 255},
        {1, 0, 2.5f, 255, 191}, {1.2f, 1.2f, 3, 50, 50}, {-0.5f, 0, 0, 129, 129},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " at " << c.t);
        TestSection section("genParticletex");
        picture(section, image("rgb24.tga"), 1, 1, 1, c.from, c.to);
        ASSERT_EQ(section.load(), "");
        const ParticletexState *state = section.record<ParticletexState>();
        // Right after load the alpha holds the starting opacity.
        EXPECT_EQ(state->pool[0].color[3], c.loaded);
        section.render(c.t);
        EXPECT_EQ(state->pool[0].color[3], c.alpha);
        EXPECT_EQ(state->pool[4].color[3], c.alpha);
    }
}

TEST_F(ParticletexTest, FinishedPictureStandsUprightInOneBatchWithOneBind) {
    /* One unit per pixel of the render area, origin in its centre; 20 units
     * between particles, squares of 10. */
    TempDir dir;
    const std::vector<std::vector<Rgb>> rows = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}},
        {{0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {128, 64, 200}}};
    std::string source = write_picture(dir, "p.tga", rows);
    std::string white = write_picture(dir, "w.tga", {{{255, 255, 255}, {255, 255, 255}}});
    TestSection section("genParticletex", 0, 4);
    // Spacing 20, size 5, range 1 (no scatter), centre (10, -6, 0) and full opacity. Rendering at
    // 4, the section's end, puts every particle on its grid point.
    section.string(source).string(white).params({20, 5, 1, 10, -6, 0, 1, 1});
    ASSERT_EQ(section.load(), "");

    gldrv_initRender();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-128, 128, -64, 64, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RenderState found;
    glcalls_reset();
    section.render(4);
    EXPECT_EQ(glCalls.batches, 1);
    EXPECT_EQ(glCalls.binds, 1);
    expect_render_state(found);
    expect_blend_function(GL_SRC_ALPHA, GL_ONE);

    std::vector<unsigned char> rgb((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    // A pack alignment of 1 keeps each row at exactly width x 3 bytes, which the indexing in `at`
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    auto at = [&](int x,
                  int y) { /* from the centre, y up */
                           // One unit per pixel, with the origin at pixel (128, 64) of the read
                           // area.
                           const unsigned char *p =
                               &rgb[((size_t)(64 + y) * GLTEST_RTT_WIDTH + (size_t)(128 + x)) * 3];
                           return Rgb{p[0], p[1], p[2]};
    };
    /* Column c at x = 10 + 20c - 40, row r at y = -6 + 20 - 20r. */
    for (int row = 0; row < 2; row++)
        for (int column = 0; column < 4; column++) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << column);
            // For example, row 0, column 0 lands at (-30, 14) and row 1, column 3 at (30, -6). The
            // top picture row is drawn higher, so the picture stands upright.
            EXPECT_TRUE(near_colour(at(20 * column - 30, 14 - 20 * row),
                                    rows[(size_t)row][(size_t)column]));
        }
    // The top row's squares span y 9 to 19, and the leftmost column spans x -35 to -25, so both
    // probes fall outside every square.
    EXPECT_TRUE(at(0, 30).dark()) << "above the picture";
    EXPECT_TRUE(at(-50, 0).dark()) << "left of the picture";

    /* No particle: an empty batch, the same bind. */
    std::string dark = write_picture(dir, "d.tga", {{{10, 10, 10}}});
    TestSection none("genParticletex");
    none.string(dark).string(white).params({1, 1, 1, 0, 0, 0, 1, 1});
    ASSERT_EQ(none.load(), "");
    // A grey of 10 averages far below fifty, so the picture gives no particles at all.
    EXPECT_EQ(none.record<ParticletexState>()->count, 0);
    glcalls_reset();
    none.render(1);
    // Even with no particles the section still issues its one batch.
    EXPECT_EQ(glCalls.batches, 1);
    expect_render_state(found);
}

TEST_F(ParticletexTest, RefusalsAndLimits) {
    struct Case {
        const char *name;
        std::vector<std::string> strings;
        float range;
        std::string message;
    };
    const std::string tga = image("rgb24.tga");
    // A NaN range gets the same refusal, so a comparison that fails on NaN also rejects the range.
    const Case cases[] = {
        {"no string", {}, 1, "genParticletex: two strings are needed in section"},
        {"one string", {tga}, 1, "genParticletex: two strings are needed in section"},
        {"three strings", {tga, tga, tga}, 1, "genParticletex: two strings are needed in section"},
        {"range 0", {tga, tga}, 0, "genParticletex: the scatter range must be at least 1"},
        {"range 0.9", {tga, tga}, 0.9f, "genParticletex: the scatter range must be at least 1"},
        {"range -4", {tga, tga}, -4, "genParticletex: the scatter range must be at least 1"},
        {"range not a number",
         {tga, tga},
         NAN,
         "genParticletex: the scatter range must be at least 1"},
        {"no such picture",
         {"missing.tga", tga},
         1,
         "Error loading texture missing.tga: cannot read the file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection section("genParticletex");
        for (const std::string &s : c.strings)
            section.string(s);
        section.params({1, 1, c.range, 0, 0, 0, 1, 1});
        EXPECT_EQ(section.load(), c.message);
    }

    /* 1001 x 1000 bright pixels. */
    TempDir dir;
    // Every pixel averages 200, so all 1001 x 1000 = 1001000 pixels would become particles: 1000
    // more than the limit of 1000000.
    std::vector<unsigned char> grey((size_t)1001 * 1000 * 3, 200);
    std::string big = dir.file("big.tga");
    ASSERT_EQ(tga_save(big.c_str(), grey.data(), 1001, 1000, 1), 1);
    TestSection section("genParticletex");
    section.string(big).string(tga).params({1, 1, 1, 0, 0, 0, 1, 1});
    EXPECT_EQ(section.load(),
              "genParticletex: particles (bright pixels) above 1000000 are not supported "
              "(1001000 given)");
}

} // namespace

}  // namespace particletex_test
