/*
 * rays_gl_test.cpp - gen3DRay in a real window: the lines it sends (caught in
 * feedback mode: ends, colours and glow alphas), the glow's widths on pixels,
 * zero rays, the counts cut at render, and the state it leaves.
 *
 * The render area is mapped one unit to one pixel, so feedback coordinates
 * are the points the section computed.
 */
#include "gl/gldrv.h"
#include "kernel/registry.h"
#include "scene/random.h"
#include "sections/rays.h"
#include "support/gl_fixture.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace rays_gl_test {

/* Line widths asked of OpenGL while `recordWidths` is on: this
 * glLineWidth takes the place of the library's for the whole test program
 * and forwards to it. */
static bool recordWidths;
static std::vector<float> lineWidths;

extern "C" void glLineWidth(GLfloat width) {
    static auto real = reinterpret_cast<void (*)(GLfloat)>(dlsym(RTLD_NEXT, "glLineWidth"));
    if (recordWidths)
        lineWidths.push_back(width);
    real(width);
}

namespace {

struct Line {
    float x0, y0, x1, y1;
    float rgba[4];
};

/* Spline 0 channels: A xyz, B xyz, amplitude, glow, reset chance, rays. */
std::vector<float> ray_channels(float ax, float ay, float bx, float by, float amplitude, float glow,
                                float chance, float rays) {
    return {ax, ay, 0, bx, by, 0, amplitude, glow, chance, rays};
}

class RaysTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        gldrv_initRender();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, GLTEST_RTT_WIDTH, 0, GLTEST_RTT_HEIGHT, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    /* The lines one render sends, in order. */
    std::vector<Line> lines_of(TestSection &section, float t) {
        return lines_drawn([&] { section.render(t); });
    }

    /* The lines that `draw` sends, in order. */
    std::vector<Line> lines_drawn(const std::function<void()> &draw) {
        static GLfloat buffer[1 << 20];
        glFeedbackBuffer(sizeof buffer / sizeof buffer[0], GL_3D_COLOR, buffer);
        glRenderMode(GL_FEEDBACK);
        draw();
        GLint size = glRenderMode(GL_RENDER);
        EXPECT_GE(size, 0) << "feedback buffer too small";
        std::vector<Line> lines;
        for (GLint i = 0; i < size;) {
            GLint token = (GLint)buffer[i++];
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                const GLfloat *v = &buffer[i]; /* x y z r g b a, twice */
                lines.push_back({v[0], v[1], v[7], v[8], {v[3], v[4], v[5], v[6]}});
                i += 14;
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                i += 1;
            } else {
                ADD_FAILURE() << "unexpected feedback token " << token;
                break;
            }
        }
        return lines;
    }

    /* The whole render area as `format` and `type`, `size` bytes a pixel. */
    std::vector<unsigned char> read_area(GLenum format, GLenum type, int size) {
        std::vector<unsigned char> bytes((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * size);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, format, type, bytes.data());
        return bytes;
    }

    /* The red channel of a column of the render area, bottom to top. */
    std::vector<int> column_red(int x) {
        std::vector<unsigned char> rgb(GLTEST_RTT_HEIGHT * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, 0, 1, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::vector<int> red;
        for (int y = 0; y < GLTEST_RTT_HEIGHT; y++)
            red.push_back(rgb[(size_t)y * 3]);
        return red;
    }
};

/* How the depth buffer stands when a ray is drawn. */
struct DepthState {
    const char *name;
    bool test, writes;
    bool bySegment; /* the ray's lines could hide one another */
};
const DepthState depthStates[] = {
    {"test and writes", true, true, true},
    {"test, no writes", true, false, false},
    {"no test", false, true, false},
};

void set_depth(const DepthState &d) {
    if (d.test)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(d.writes ? GL_TRUE : GL_FALSE);
}

void restore_depth(void) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

TEST_F(RaysTest, GlowPassesWidestAndFaintestFirst) {
    struct Case {
        float glow;
        std::vector<float> alphas; /* as OpenGL clamps them */
    };
    const Case cases[] = {
        {3, {1.0f / 3, 2.0f / 3, 1}},
        {2.5f, {0.4f, 0.8f, 1}}, /* the last pass asks for 1.2 */
        {1, {1}},
        {0.5f, {1}},
        {0, {}},
        {-2, {}},
    };
    for (const DepthState &d : depthStates)
        for (const Case &c : cases) {
            SCOPED_TRACE(d.name);
            SCOPED_TRACE(c.glow);
            TestSection section("gen3DRay");
            section.params({1, 3})
                .constant(ray_channels(10, 20, 100, 50, 5, c.glow, 0, 2))
                .constant({0.5f, 0.25f, 1});
            ASSERT_EQ(section.load(), "");
            set_depth(d);
            std::vector<Line> lines = lines_of(section, 1);
            restore_depth();
            const size_t passes = c.alphas.size(), segments = 3;
            ASSERT_EQ(lines.size(), 2 * segments * passes); /* rays x segments x passes */
            for (size_t i = 0; i < lines.size(); i++) {
                SCOPED_TRACE(i);
                /* A ray's passes in turn, each with all its segments; or,
                 * where the depth buffer could tell, its segments in turn,
                 * each with all its passes. */
                const size_t ray = i / (segments * passes), inRay = i % (segments * passes);
                const size_t pass = d.bySegment ? inRay % passes : inRay / segments;
                const size_t segment = d.bySegment ? inRay / passes : inRay % segments;
                EXPECT_NEAR(lines[i].rgba[0], 0.5f, 1e-6f);
                EXPECT_NEAR(lines[i].rgba[1], 0.25f, 1e-6f);
                EXPECT_NEAR(lines[i].rgba[2], 1.0f, 1e-6f);
                EXPECT_NEAR(lines[i].rgba[3], c.alphas[pass], 1e-6f);
                /* Every pass of a ray draws the same lines. */
                const size_t firstOfSegment =
                    ray * segments * passes + (d.bySegment ? segment * passes : segment);
                const Line &first = lines[firstOfSegment];
                EXPECT_EQ(lines[i].x0, first.x0);
                EXPECT_EQ(lines[i].y0, first.y0);
                EXPECT_EQ(lines[i].x1, first.x1);
                EXPECT_EQ(lines[i].y1, first.y1);
            }
        }
}

TEST_F(RaysTest, EachRayRunsFromAAlongItsBendsToBInAnchoredMode) {
    TestSection section("gen3DRay");
    section.params({1, 4}).constant(ray_channels(10, 20, 200, 100, 6, 1, 0, 3)).constant({1, 1, 1});
    ASSERT_EQ(section.load(), "");
    std::vector<Line> lines = lines_of(section, 0);
    ASSERT_EQ(lines.size(), 3u * 4u);
    for (int ray = 0; ray < 3; ray++) {
        SCOPED_TRACE(ray);
        const Line *segment = &lines[(size_t)ray * 4];
        EXPECT_NEAR(segment[0].x0, 10, 1e-3f);
        EXPECT_NEAR(segment[0].y0, 20, 1e-3f);
        for (int j = 1; j < 4; j++) {
            EXPECT_EQ(segment[j].x0, segment[j - 1].x1);
            EXPECT_EQ(segment[j].y0, segment[j - 1].y1);
            /* Bend j sits within the offsets' reach of its place on the line. */
            float f = (float)j / 4.0f;
            EXPECT_NEAR(segment[j].x0, 10 + f * 190, 6.0f * 1.1f);
            EXPECT_NEAR(segment[j].y0, 20 + f * 80, 6.0f * 1.1f);
        }
        EXPECT_NEAR(segment[3].x1, 200, 1e-3f);
        EXPECT_NEAR(segment[3].y1, 100, 1e-3f);
    }
    /* The wandering makes the rays of one frame differ. */
    EXPECT_NE(lines[0].x1, lines[4].x1);
}

TEST_F(RaysTest, OneFrameDrawsOneChanceAndTheStepsOfEverySegmentPerRay) {
    TestSection section("gen3DRay");
    section.params({0, 5}).constant(ray_channels(0, 0, 100, 100, 2, 0, 0, 3)).constant({1, 1, 1});
    ASSERT_EQ(section.load(), "");
    rand_seed(0, 0);
    section.render(0);
    uint32_t x = SEED_X, y = SEED_Y;
    rand_seed(0, 0);
    for (int i = 0; i < 3 * (1 + 6 * 5); i++)
        myRand();
    EXPECT_EQ(x, SEED_X);
    EXPECT_EQ(y, SEED_Y);
}

TEST_F(RaysTest, GlowWidthsStepDownByOneToTheLastPass) {
    struct Case {
        float glow;
        std::vector<float> widths; /* per ray, then 1 to finish */
    };
    const int segments = 2;
    for (const DepthState &d : depthStates)
        for (const Case &c : {Case{3, {3, 2, 1}}, Case{2.5f, {2.5f, 1.5f, 0.5f}},
                              Case{0.2f, {0.2f}}, Case{0, {}}}) {
            SCOPED_TRACE(d.name);
            SCOPED_TRACE(c.glow);
            TestSection section("gen3DRay");
            section.params({0, (float)segments})
                .constant(ray_channels(10, 10, 90, 90, 1, c.glow, 0, 1))
                .constant({1, 1, 1});
            ASSERT_EQ(section.load(), "");
            lineWidths.clear();
            set_depth(d);
            recordWidths = true;
            section.render(0);
            recordWidths = false;
            restore_depth();
            /* One width change per pass of the ray where the order of its
             * lines cannot show; per pass of each segment where it can. */
            std::vector<float> want;
            for (int j = 0; j < (d.bySegment ? segments : 1); j++)
                want.insert(want.end(), c.widths.begin(), c.widths.end());
            want.push_back(1);
            EXPECT_EQ(lineWidths, want);
        }
}

/* The pixels and depths a ray leaves are those of its lines drawn one
 * segment after another, every pass of a segment before the next one, in
 * every depth state: the order could show only through the ray's own depth
 * writes. A ray folding back and forth in depth, so that later segments lie
 * both nearer and farther than earlier ones where they cross; 300 lines, so
 * that the ray drawn line by line hands its lines over mid-way. */
TEST_F(RaysTest, PixelsAndDepthsAreThoseOfTheLinesSegmentBySegment) {
    for (const DepthState &d : depthStates) {
        SCOPED_TRACE(d.name);
        TestSection section("gen3DRay");
        section.params({0, 100})
            .constant(ray_channels(30, 60, 220, 70, 60, 3, 1, 1))
            .constant({0.4f, 0.3f, 0.2f});
        ASSERT_EQ(section.load(), "");
        gldrv_initRender();
        set_depth(d);
        rand_seed(0, 0);
        section.render(0);
        const std::vector<unsigned char> drawn = read_area(GL_RGBA, GL_UNSIGNED_BYTE, 4);
        const std::vector<unsigned char> depths = read_area(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4);

        /* The same bends, drawn the plain way. */
        const RayState *ray = section.record<RayState>();
        gldrv_initRender();
        set_depth(d);
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_BLEND);
        for (int j = 0; j < ray->segments; j++)
            for (int k = 0; k < 3; k++) {
                glLineWidth(3.0f - (float)k);
                glColor4f(0.4f, 0.3f, 0.2f, (float)(k + 1) / 3.0f);
                glBegin(GL_LINES);
                glVertex3f(ray->points[j].x, ray->points[j].y, ray->points[j].z);
                glVertex3f(ray->points[j + 1].x, ray->points[j + 1].y, ray->points[j + 1].z);
                glEnd();
            }
        glLineWidth(1.0f);
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        EXPECT_TRUE(read_area(GL_RGBA, GL_UNSIGNED_BYTE, 4) == drawn) << "pixels differ";
        EXPECT_TRUE(read_area(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4) == depths) << "depths differ";
        restore_depth();
    }
}

TEST_F(RaysTest, GlowWidthsOnPixels) {
    /* A dim red line along the middle of pixel row 64: each pass adds
     * 0.2 x its alpha where it covers. */
    struct Case {
        float glow;
        int centre; /* 0.2 x (sum of the clamped alphas) */
        int rows;   /* rows lit by the widest pass */
    };
    for (const Case &c : {Case{3, 102, 3}, Case{2.5f, 112, 3}, Case{1, 51, 1}}) {
        SCOPED_TRACE(c.glow);
        gldrv_initRender();
        TestSection section("gen3DRay");
        section.params({1, 1})
            .constant(ray_channels(20, 64.5f, 236, 64.5f, 0, c.glow, 0, 1))
            .constant({0.2f, 0, 0});
        ASSERT_EQ(section.load(), "");
        section.render(0);
        std::vector<int> red = column_red(128);
        EXPECT_NEAR(red[64], c.centre, 3);
        int lit = (int)std::count_if(red.begin(), red.end(), [](int v) { return v > 5; });
        EXPECT_EQ(lit, c.rows);
    }
}

/* The ends of the lines, to compare shapes. */
std::vector<float> ends_of(const std::vector<Line> &lines) {
    std::vector<float> ends;
    for (const Line &l : lines)
        ends.insert(ends.end(), {l.x0, l.y0, l.x1, l.y1});
    return ends;
}

TEST_F(RaysTest, TheWarmUpFrameDrawsOneRayThroughEveryPassAndLeavesItsShapeAsLoaded) {
    /* Free mode, no new shapes: every frame wanders on from the last. */
    auto loaded = [](TestSection &section) {
        section.params({0, 4})
            .constant(ray_channels(10, 20, 100, 50, 5, 2, 0, 3))
            .constant({1, 1, 1});
        rand_seed(0, 0);
        ASSERT_EQ(section.load(), "");
    };
    TestSection warmed("gen3DRay"), rendered("gen3DRay"), untouched("gen3DRay");
    loaded(warmed);
    loaded(rendered);
    loaded(untouched);
    unsigned char before[sizeof(RayState)];
    memcpy(before, warmed.record<RayState>(), sizeof before);
    const RayState *state = warmed.record<RayState>();
    std::vector<Vector> offsets(state->offsets, state->offsets + state->segments + 1);

    rand_seed(3, 4);
    mySection = &warmed.section;
    warmed.section.localTime = 1;
    /* Three rays of four segments in a play, one in the warm-up: each segment
     * in both glow passes, the faint one first. */
    std::vector<Line> warmLines = lines_drawn(warm_gen3DRay);
    ASSERT_EQ(warmLines.size(), 4u * 2u);
    for (size_t i = 0; i < warmLines.size(); i++)
        EXPECT_FLOAT_EQ(warmLines[i].rgba[3], i % 2 == 0 ? 0.5f : 1.0f) << "line " << i;
    EXPECT_EQ(memcmp(state, before, sizeof before), 0);
    EXPECT_EQ(memcmp(state->offsets, offsets.data(), offsets.size() * sizeof(Vector)), 0);
    rand_seed(3, 4);
    rendered.render(1);

    /* The first frame of a play, after each. */
    rand_seed(0, 0);
    std::vector<float> expected = ends_of(lines_of(untouched, 0));
    rand_seed(0, 0);
    EXPECT_EQ(ends_of(lines_of(warmed, 0)), expected);
    rand_seed(0, 0);
    EXPECT_NE(ends_of(lines_of(rendered, 0)), expected) << "a render moves the shape on";
}

TEST_F(RaysTest, ZeroRaysDrawNothingButSetAndRestoreTheState) {
    kit_loadTestMatrices();
    TestSection section("gen3DRay");
    section.params({0, 3}).constant(ray_channels(0, 0, 1, 1, 1, 3, 1, 0)).constant({1, 1, 1});
    ASSERT_EQ(section.load(), "");
    glBlendFunc(GL_ONE, GL_ZERO);
    RenderState found;
    rand_seed(0, 0);
    uint32_t x = SEED_X;
    EXPECT_TRUE(lines_of(section, 0).empty());
    EXPECT_EQ(SEED_X, x) << "no ray, no random number";
    expect_render_state(found);
    expect_blend_function(GL_SRC_ALPHA, GL_ONE);
}

TEST_F(RaysTest, LeavesLineWidthOneBlendingOffAndTheLastPassColour) {
    kit_loadTestMatrices();
    TestSection section("gen3DRay");
    section.params({0, 3}).constant(ray_channels(0, 0, 1, 1, 1, 4, 0.5f, 2)).constant({1, 0.5f, 0});
    ASSERT_EQ(section.load(), "");
    RenderState found;
    section.render(2);
    expect_render_state(found);
    expect_blend_function(GL_SRC_ALPHA, GL_ONE);
    expect_current_colour(1, 0.5f, 0, 1);
}

TEST_F(RaysTest, CountsFromTheSplineAreCutWithOneWarning) {
    TestSection many("gen3DRay");
    /* No glow: the rays are traced but draw nothing. */
    many.params({0, 2}).constant(ray_channels(0, 0, 1, 1, 1, 0, 0, 1e6f)).constant({1, 1, 1});
    ASSERT_EQ(many.load(), "");
    TestSection wide("gen3DRay");
    wide.params({1, 1}).constant(ray_channels(0, 0, 10, 10, 1, 1e9f, 0, 1)).constant({1, 1, 1});
    ASSERT_EQ(wide.load(), "");

    testing::internal::CaptureStderr();
    rand_seed(0, 0);
    many.render(0);
    many.render(1);
    EXPECT_EQ(many.record<RayState>()->rays, RAY_MAX_RAYS);
    uint32_t x = SEED_X;
    rand_seed(0, 0);
    for (int i = 0; i < 2 * RAY_MAX_RAYS * (1 + 6 * 2); i++)
        myRand();
    EXPECT_EQ(x, SEED_X);

    EXPECT_EQ(lines_of(wide, 0).size(), (size_t)RAY_MAX_GLOW);
    EXPECT_EQ(lines_of(wide, 1).size(), (size_t)RAY_MAX_GLOW);
    /* One warning each for the whole run of the program (and so only the
     * first time this test runs in it). */
    static bool warnedBefore;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              warnedBefore
                  ? ""
                  : "gen3DRay: rays per frame above 10000 are cut to 10000 (1000000 asked)\n"
                    "gen3DRay: glow passes above 1000 are cut to 1000 (1000000000 asked)\n");
    warnedBefore = true;

    /* Not a number, and negative counts, draw nothing. */
    for (float rays : {-5.0f, (float)NAN}) {
        TestSection none("gen3DRay");
        none.params({0, 2}).constant(ray_channels(0, 0, 1, 1, 1, 2, 0, rays)).constant({1, 1, 1});
        ASSERT_EQ(none.load(), "");
        EXPECT_TRUE(lines_of(none, 0).empty()) << rays;
    }
}

} // namespace

}  // namespace rays_gl_test
