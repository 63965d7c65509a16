/*
 * rendermesh_test.cpp - the mesh warp efxRenderMesh in a real window: the
 * nine fields at chosen nodes, the grid rebuilt every frame, non-finite
 * coordinates kept out, the picture drawn back through the grid, the first
 * frame of a run, both clear modes and both blendings (screen and copy read
 * back), the debug field, the blending message and the state left behind.
 */
#include "kernel/demo.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "sections/rendermesh.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"

#include "gl/gldrv.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace rendermesh_test {

namespace {

const int W = GLTEST_RTT_WIDTH, H = GLTEST_RTT_HEIGHT;

/* RGB rows of the render area, or of a texture of its size. */
struct Area {
    std::vector<unsigned char> bytes;
    Rgb at(int x, int y) const {
        const unsigned char *p = &bytes[((size_t)y * W + (size_t)x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Area read_area() {
    Area area;
    area.bytes.resize((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, area.bytes.data());
    return area;
}

Area read_texture(int texture) {
    Area area;
    area.bytes.resize((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, tex_array[texture]->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, area.bytes.data());
    tex_reset_bind();
    return area;
}

/* Lower layers' picture: red rises one level per pixel to the right, green
 * two per pixel upwards, blue `blue`; so a shifted coordinate shows as a
 * level difference. */
void draw_gradient(int blue = 100) {
    std::vector<unsigned char> bytes((size_t)W * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            unsigned char *p = &bytes[((size_t)y * W + (size_t)x) * 3];
            p[0] = (unsigned char)x;
            p[1] = (unsigned char)(2 * y);
            p[2] = (unsigned char)blue;
        }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    camera_set2d();
    glRasterPos2f(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(W, H, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4); /* as texture uploads expect it */
    camera_restore();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
}

/* Every pixel of `area` against `want(x, y)`. */
::testing::AssertionResult every_pixel(const Area &area, const std::function<Rgb(int, int)> &want,
                                       int tolerance = 2) {
    int misses = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            Rgb got = area.at(x, y), w = want(x, y);
            if (abs(got.r - w.r) > tolerance || abs(got.g - w.g) > tolerance ||
                abs(got.b - w.b) > tolerance) {
                if (misses++ < 3)
                    result << "(" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                           << got.b << "), want (" << w.r << ", " << w.g << ", " << w.b << "); ";
            }
        }
    if (misses == 0)
        return ::testing::AssertionSuccess();
    return result << misses << " pixels differ";
}

Rgb gradient(int x, int y, float scale = 1.0f, int blue = 100) {
    return {std::min(255, (int)lroundf(x * scale)), std::min(255, (int)lroundf(2 * y * scale)),
            std::min(255, (int)lroundf(blue * scale))};
}

class RenderMeshTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        demoSystem.debug = 0;
    }
    void TearDown() override {
        demoSystem.debug = 0;
    }

    /* One frame: the render area cleared, the test matrices, the picture
     * under the effect, the render; the state as found. */
    RenderState frame(TestSection &section, float localTime, int blue = 100) {
        gltest_resetState();
        gldrv_initRender();
        kit_loadTestMatrices();
        draw_gradient(blue);
        RenderState found;
        section.render(localTime);
        return found;
    }
};

typedef double Grid[RENDERMESH_NODES][2];

/* ---------------------------------------------------------------------------
 * The fields
 * ------------------------------------------------------------------------- */

TEST(RenderMeshGrid, EachModeWarpsChosenNodesByItsFormula) {
    struct Case {
        int mode, j, i;
        float t;
        double u, v;
    };
    /* Values worked out apart from the program, with T, P and 2t rounded to
     * single precision where the fields do. */
    const Case cases[] = {
        {0, 3, 7, 0.0f, 0.16, 0.36},
        {1, 0, 0, 0.0f, -0.0105, -0.0105},
        {1, 20, 20, 0.0f, 1.0095, 1.0095},
        {1, 10, 11, 5.0f, 0.4995, 0.5505},
        {2, 20, 20, 0.0f, 0.3681245526846781, 1.0},
        {2, 3, 17, 0.0f, 0.14970400926424074, 0.7691029945961166},
        {3, 10, 10, 0.0f, 0.498654248620486, 0.49836019719949737},
        {3, 2, 15, 9.0f, 0.024691295693490267, 0.46729312031124043},
        {5, 3, 4, 0.0f, 0.134050637523586, 0.1872828014267684},
        /* P = 800394 in single precision, 800394.000095 in double: the sine
         * of P / pi tells them apart (1.00809 against 0.95809) */
        {5, 20, 19, 0.3f, 1.0080891575584097, 0.9816540765987},
        {5, 17, 18, 2.7f, 0.8541084910618857, 0.9020617634043085},
        {6, 7, 13, 0.25f, 0.369997507671162, 0.6306402859373551},
        {6, 19, 4, 1.6f, 0.9613966867740815, 0.218510911976957},
        {7, 4, 9, 1.0f, 0.2, 0.45 + 0.01 * 0.6931471805599453},
        {7, 4, 9, 3.0f, 0.2, 0.45 + 0.01 * 0.6931471805599453},
        {8, 20, 19, 0.3f, 0.9908544337245414, 0.9594925798412063},
        {8, 5, 11, 3.1f, 0.24621433557159345, 0.5448243457067709},
        {9, 7, 13, 2.0f, 0.35, 0.65},
        {-1, 7, 13, 2.0f, 0.35, 0.65},
    };
    static Grid grid[RENDERMESH_NODES];
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " node [" << c.j << "][" << c.i << "] at " << c.t);
        genTexCoords(RENDERMESH_NODES, grid, c.mode, c.t);
        EXPECT_NEAR(grid[c.j][c.i][0], c.u, 1e-12);
        EXPECT_NEAR(grid[c.j][c.i][1], c.v, 1e-12);
    }
}

TEST(RenderMeshGrid, SwirlTurnsTheCentreALittleAndTheCornersByAbout073) {
    static Grid grid[RENDERMESH_NODES];
    genTexCoords(RENDERMESH_NODES, grid, 4, 0.0f);
    /* The turn grows with the grid distance from (10.5, 10.5): pi / 64 per
     * unit. Node [10][10] sits on the picture's centre and stays there. */
    EXPECT_DOUBLE_EQ(grid[10][10][0], 0.5);
    EXPECT_DOUBLE_EQ(grid[10][10][1], 0.5);
    struct Node {
        int j, i;
        double angle;
    };
    const double centre = M_PI * sqrt(0.5) / 64.0;
    const Node nodes[] = {{10, 11, centre},
                          {11, 10, centre},
                          {11, 11, centre},
                          {0, 0, M_PI * hypot(10.5, 10.5) / 64.0}, /* 0.7289 */
                          {0, 20, M_PI * hypot(10.5, 9.5) / 64.0},
                          {20, 0, M_PI * hypot(9.5, 10.5) / 64.0},
                          {20, 20, M_PI * hypot(9.5, 9.5) / 64.0}};
    for (const Node &n : nodes) {
        SCOPED_TRACE(::testing::Message() << "node [" << n.j << "][" << n.i << "]");
        double a = n.j / 20.0 - 0.5, b = n.i / 20.0 - 0.5;
        double x = grid[n.j][n.i][0] - 0.5, y = grid[n.j][n.i][1] - 0.5;
        EXPECT_NEAR(atan2(a * y - b * x, a * x + b * y), n.angle, 1e-12);
        EXPECT_NEAR(hypot(x, y), hypot(a, b), 1e-12) << "a turn, no zoom";
        if (n.angle > 0.1) {
            EXPECT_NEAR(n.angle, 0.70, 0.05) << "a corner turns by about 0.73 at most";
        }
    }
    EXPECT_NEAR(M_PI * hypot(10.5, 10.5) / 64.0, 0.73, 0.002);
}

TEST(RenderMeshGrid, NonFiniteCoordinatesKeepTheUnwarpedNode) {
    static Grid grid[RENDERMESH_NODES];
    /* Mode 7 takes the logarithm of zero at every half second. */
    for (float t : {0.5f, 1.5f, 2.5f, 7.5f}) {
        SCOPED_TRACE(::testing::Message() << "mode 7 at " << t);
        genTexCoords(RENDERMESH_NODES, grid, 7, t);
        for (int j = 0; j < RENDERMESH_NODES; j++)
            for (int i = 0; i < RENDERMESH_NODES; i++) {
                ASSERT_EQ(grid[j][i][0], j / 20.0);
                ASSERT_EQ(grid[j][i][1], i / 20.0);
            }
    }
    /* No field hands OpenGL an infinity or a NaN at any frame time. */
    for (int mode = 0; mode <= 8; mode++)
        for (int k = 0; k <= 400; k++) {
            float t = k * 0.025f;
            genTexCoords(RENDERMESH_NODES, grid, mode, t);
            for (int j = 0; j < RENDERMESH_NODES; j++)
                for (int i = 0; i < RENDERMESH_NODES; i++)
                    ASSERT_TRUE(isfinite(grid[j][i][0]) && isfinite(grid[j][i][1]))
                        << "mode " << mode << " at " << t << " node [" << j << "][" << i << "]";
        }
}

/* ---------------------------------------------------------------------------
 * The section
 * ------------------------------------------------------------------------- */

TEST_F(RenderMeshTest, LoadMakesARenderAreaCopyAndTruncatesTheMode) {
    struct Case {
        float param;
        int mode;
    };
    /* Codes past the fields all leave the picture: no cast of 1e20 or NaN. */
    for (const Case &c :
         {Case{4.9f, 4}, Case{-1.7f, -1}, Case{0.0f, 0}, Case{8.9f, 8}, Case{-0.5f, 0},
          Case{9.0f, -1}, Case{1e20f, -1}, Case{-1e20f, -1}, Case{(float)NAN, -1}}) {
        TestSection section("efxRenderMesh");
        section.params({c.param, 1, 1, 0, 0});
        ASSERT_EQ(section.load(), "");
        const RenderMeshState *state = section.record<RenderMeshState>();
        EXPECT_EQ(state->mode, c.mode);
        EXPECT_EQ(state->primed, 0);
        const Texture *texture = tex_array[state->texture];
        EXPECT_EQ(texture->width, W);
        EXPECT_EQ(texture->height, H);
        EXPECT_EQ(texture->format, (GLenum)GL_RGB);
        EXPECT_EQ(texture->properties, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
        EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
    }
}

TEST_F(RenderMeshTest, GridIsRebuiltFromTheIdentityEveryFrame) {
    TestSection section("efxRenderMesh");
    section.params({0, 1, 1, 0, 0});
    ASSERT_EQ(section.load(), "");
    section.init();
    for (int frameNumber = 0; frameNumber < 3; frameNumber++) {
        frame(section, 0.1f * frameNumber);
        const RenderMeshState *state = section.record<RenderMeshState>();
        EXPECT_DOUBLE_EQ(state->grid[5][7][0], 0.26);
        EXPECT_DOUBLE_EQ(state->grid[5][7][1], 0.36);
    }
}

TEST_F(RenderMeshTest, CopyIsDrawnBackThroughTheGrid) {
    struct Case {
        const char *name;
        int mode;
        float shiftX, shiftY; /* in pixels */
    };
    /* A mode outside 0 to 8 gives the picture back in place; mode 0 takes
     * every pixel from a hundredth of the area up and to the right. */
    const Case cases[] = {{"identity", 9, 0, 0}, {"diagonal drift", 0, 0.01f * W, 0.01f * H}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection section("efxRenderMesh");
        section.params({(float)c.mode, 1, 1, 0, 0});
        ASSERT_EQ(section.load(), "");
        section.init();
        RenderState found = frame(section, 0);
        /* Away from the edges, where the clamped copy repeats its border. */
        Area area = read_area();
        int misses = 0;
        for (int y = 8; y < H - 8; y++)
            for (int x = 8; x < W - 8; x++) {
                Rgb got = area.at(x, y);
                if (abs(got.r - (int)lroundf(x + c.shiftX)) > 1 ||
                    abs(got.g - (int)lroundf(2 * (y + c.shiftY))) > 2 || abs(got.b - 100) > 1)
                    misses++;
            }
        EXPECT_EQ(misses, 0);
        expect_render_state(found);
    }
}

TEST_F(RenderMeshTest, FirstFrameOfEachRunDrawsOnlyTheCaptureAndTheWarpedCopy) {
    TestSection section("efxRenderMesh", 0, 4);
    section.params({9, 0.5f, 0.5f, 0, 0});
    ASSERT_EQ(section.load(), "");
    section.init();

    /* First frame: cleared, then the copy at half opacity over black. */
    frame(section, 0);
    EXPECT_TRUE(every_pixel(read_area(), [](int x, int y) { return gradient(x, y, 0.5f); }));

    /* Second frame: the first copy laid at half over a new picture (blue
     * 200), that copied, cleared and drawn at half. */
    frame(section, 0.1f, 200);
    EXPECT_TRUE(every_pixel(read_area(), [](int x, int y) {
        Rgb p = gradient(x, y, 0.5f, 150);
        return Rgb{p.r, p.g, p.b};
    }));

    /* A new run starts clean: no stale copy of the last one. */
    section.init();
    frame(section, 0, 200);
    EXPECT_TRUE(every_pixel(read_area(), [](int x, int y) { return gradient(x, y, 0.5f, 200); }));
}

TEST_F(RenderMeshTest, ClearModesAndBlendingsOnScreenAndInTheCopy) {
    struct Case {
        const char *name;
        float keep;         /* param 3 */
        float blend;        /* param 4 */
        float screen, copy; /* the picture's scale on screen and in the copy */
        GLenum destination;
    };
    /* Opacity 0.5 on the first frame. Clearing leaves the copy of the frame
     * as it came and draws the warp over black; keeping draws it over the
     * picture and copies the result again. */
    const Case cases[] = {
        {"clear, transparency", 0, 0, 0.5f, 1.0f, GL_ONE_MINUS_SRC_ALPHA},
        {"clear, additive", 0, 1, 0.5f, 1.0f, GL_ONE},
        {"keep, transparency", 1, 0, 1.0f, 1.0f, GL_ONE_MINUS_SRC_ALPHA},
        {"keep, additive", 2.5f, 1, 1.5f, 1.5f, GL_ONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection section("efxRenderMesh", 0, 2);
        section.params({9, 0.25f, 0.75f, c.keep, c.blend});
        ASSERT_EQ(section.load(), "");
        section.init();
        RenderState found = frame(section, 1.0f); /* opacity 0.25 + 0.5 x 1 / 2 */
        EXPECT_TRUE(
            every_pixel(read_area(), [&](int x, int y) { return gradient(x, y, c.screen); }));
        const RenderMeshState *state = section.record<RenderMeshState>();
        EXPECT_TRUE(every_pixel(read_texture(state->texture),
                                [&](int x, int y) { return gradient(x, y, c.copy); }));

        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, c.destination);
        expect_current_colour(1, 1, 1, 0.5f);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ((GLuint)bound, tex_array[state->texture]->id);
    }
}

TEST_F(RenderMeshTest, InvalidBlendingStopsAtTheFirstRenderNotAtLoad) {
    /* Checked as given: a part value is neither mode. */
    for (float blend : {2.0f, -1.0f, 7.0f, 0.5f, 0.6f, 1.9f, -0.5f, 1e20f, (float)NAN}) {
        SCOPED_TRACE(blend);
        TestSection section("efxRenderMesh");
        section.params({1, 1, 1, 0, blend});
        EXPECT_EQ(section.load(), "");
        section.init();
        EXPECT_EQ(section.renderMessage(0), "Invalid blending mode for efxDiffusion");
    }
}

TEST_F(RenderMeshTest, DebugModeDrawsTheFieldInGreen) {
    auto green_pixels = [] {
        Area area = read_area();
        int count = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                Rgb p = area.at(x, y);
                count += p.r == 0 && p.g == 255 && p.b == 0;
            }
        return count;
    };
    TestSection section("efxRenderMesh");
    section.params({4, 1, 1, 0, 0});
    ASSERT_EQ(section.load(), "");
    section.init();

    frame(section, 0, 0);
    EXPECT_EQ(green_pixels(), 0) << "outside debug mode";

    demoSystem.debug = 1;
    RenderState found = frame(section, 0, 0);
    /* 400 lines of up to a third of the area long from the swirl's corners,
     * a few pixels near its centre. */
    EXPECT_GT(green_pixels(), 2000);
    /* Node [5][5]'s line runs from its screen point (64, 32) to where it
     * takes its colour from, about (92, 22). */
    Area area = read_area();
    auto green_near = [&](int cx, int cy) {
        for (int y = cy - 2; y <= cy + 2; y++)
            for (int x = cx - 2; x <= cx + 2; x++) {
                Rgb p = area.at(x, y);
                if (p.r == 0 && p.g == 255 && p.b == 0)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(green_near(64, 32));
    EXPECT_TRUE(green_near(92, 22));
    expect_render_state(found);
    expect_current_colour(1, 1, 1, 1);
}

} // namespace

}  // namespace rendermesh_test
