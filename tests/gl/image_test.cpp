/*
 * image_test.cpp - the picture sections in a real window: the background
 * upright over the render area with its fade, blending and alpha test; the
 * 3D image as large in units as its picture in pixels, moved by its spline;
 * their load and render messages and the state they leave.
 */
#include "gl/gldrv.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "sections/image.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"
#include "support/temp_dir.h"

#include <GL/gl.h>
#include <math.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace image_test {

namespace {

const Rgb RED = {255, 0, 0}, GREEN = {0, 255, 0}, BLUE = {0, 0, 255}, WHITE = {255, 255, 255};
const Rgb BLACK = {0, 0, 0}, NAVY = {0, 0, 200};

/* Window pixels at the middle of each quarter of the 256 x 128 render area. */
const int LEFT = 64, RIGHT = 192, TOP = 96, BOTTOM = 32;

class ImageTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        gldrv_initRender();
    }

    /* A 4 x 4 picture whose quarters are red, green (top) and blue, white
     * (bottom), each quarter 2 x 2 texels so that linear filtering keeps
     * their middles pure; `alpha` gives the quarters' opacities. */
    std::string quarters(const std::vector<int> &alpha = {}) {
        std::vector<Rgb> pixels;
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                int quarter = (y < 2 ? 0 : 2) + (x < 2 ? 0 : 1);
                pixels.push_back(std::vector<Rgb>{RED, GREEN, BLUE, WHITE}[quarter]);
                if (!alpha.empty())
                    pixels.back().a = alpha[quarter];
            }
        std::string path = dir.file("quarters" + std::to_string(files++) + ".tga");
        tga_write(path, 4, 4, pixels, alpha.empty() ? TGA_RGB : TGA_ALPHA);
        return path;
    }

    /* A picture `width` x `height`, its top half red and its bottom half blue. */
    std::string halves(int width, int height) {
        std::vector<Rgb> pixels;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                pixels.push_back(y < height / 2 ? RED : BLUE);
        std::string path = dir.file("halves" + std::to_string(files++) + ".tga");
        tga_write(path, width, height, pixels);
        return path;
    }

    TempDir dir;
    int files = 0;
};

/* The smallest box holding every pixel of the render area that is not black:
 * x0, y0 inclusive, x1, y1 exclusive; all 0 when there is none. */
struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box &o) const {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

std::ostream &operator<<(std::ostream &out, const Box &box) {
    return out << "(" << box.x0 << ", " << box.y0 << ")-(" << box.x1 << ", " << box.y1 << ")";
}

Box drawn_box() {
    std::vector<unsigned char> rgb((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    Box box = {GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, 0, 0};
    for (int y = 0; y < GLTEST_RTT_HEIGHT; y++)
        for (int x = 0; x < GLTEST_RTT_WIDTH; x++) {
            const unsigned char *p = &rgb[((size_t)y * GLTEST_RTT_WIDTH + (size_t)x) * 3];
            if (p[0] > 8 || p[1] > 8 || p[2] > 8) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
        }
    if (box.x1 == 0)
        return {0, 0, 0, 0};
    return box;
}

/* One unit is one pixel of the render area, the origin in its middle. */
void load_pixel_units() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-GLTEST_RTT_WIDTH / 2, GLTEST_RTT_WIDTH / 2, -GLTEST_RTT_HEIGHT / 2,
            GLTEST_RTT_HEIGHT / 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

/* ---------------------------------------------------------------------------
 * genBackground
 * ------------------------------------------------------------------------- */

TEST_F(ImageTest, BackgroundShowsThePictureUprightOverTheWholeRenderArea) {
    /* A picture of the render area's size lands texel for pixel: every pixel
     * is its texel, the picture's first row at the top. */
    std::vector<Rgb> pixels;
    for (int y = 0; y < GLTEST_RTT_HEIGHT; y++)
        for (int x = 0; x < GLTEST_RTT_WIDTH; x++)
            pixels.push_back({x, 2 * y, 255 - x / 2});
    std::string exact = dir.file("exact.tga");
    tga_write(exact, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, pixels);

    TestSection background("genBackground");
    background.params({1, 1, 2, 1, 7, 0, 0}).string(exact);
    ASSERT_EQ(background.load(), "");
    kit_fillRect(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT, NAVY);
    /* Depth everywhere nearer than anything: only a draw without the depth
     * test shows. */
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    kit_loadTestMatrices();
    RenderState found;

    background.render(3);

    std::vector<unsigned char> rgb((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    int misses = 0;
    for (int y = 0; y < GLTEST_RTT_HEIGHT; y++)
        for (int x = 0; x < GLTEST_RTT_WIDTH; x++) {
            const unsigned char *p = &rgb[((size_t)y * GLTEST_RTT_WIDTH + (size_t)x) * 3];
            Rgb got = {p[0], p[1], p[2]};
            Rgb want = pixels[(size_t)(GLTEST_RTT_HEIGHT - 1 - y) * GLTEST_RTT_WIDTH + x];
            ::testing::AssertionResult near = near_colour(got, want, 1);
            if (!near && misses++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << near.message();
        }
    EXPECT_EQ(misses, 0);
    EXPECT_TRUE(near_colour(kit_readPixel(GLTEST_RTT_WIDTH, 0), NAVY)) << "beyond the area";
    EXPECT_TRUE(near_colour(kit_readPixel(0, GLTEST_RTT_HEIGHT), NAVY)) << "beyond the area";
    expect_render_state(found);
    expect_blend_function(GL_ONE, GL_ZERO);
    expect_current_colour(1, 1, 1, 1);

    /* Any other size is stretched to the area, still upright. */
    TestSection small("genBackground");
    small.params({1, 1, 2, 1, 7, 0, 0}).string(quarters());
    ASSERT_EQ(small.load(), "");
    small.render(3);
    EXPECT_TRUE(near_colour(kit_readPixel(LEFT, TOP), RED));
    EXPECT_TRUE(near_colour(kit_readPixel(RIGHT, TOP), GREEN));
    EXPECT_TRUE(near_colour(kit_readPixel(LEFT, BOTTOM), BLUE));
    EXPECT_TRUE(near_colour(kit_readPixel(RIGHT, BOTTOM), WHITE));
}

TEST_F(ImageTest, BackgroundFadesItsOpacityOverTheSectionsLife) {
    struct Case {
        float start, end, localTime;
        float opacity; /* of the picture over the navy frame */
    };
    const Case cases[] = {
        {0, 10, 0, 0.0f},
        {0, 10, 5, 0.5f},
        {0, 10, 10, 1.0f},
        {4, 8, 1, 0.25f}, /* progress is localTime over end - start */
    };
    std::string picture = quarters();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "local time " << c.localTime);
        TestSection background("genBackground", c.start, c.end);
        background.params({0, 1, 8, 9, 7, 0, 0}).string(picture);
        ASSERT_EQ(background.load(), "");
        kit_fillRect(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, NAVY);
        RenderState found;

        background.render(c.localTime);

        float a = c.opacity;
        EXPECT_TRUE(near_colour(kit_readPixel(LEFT, TOP),
                                {(int)lroundf(255 * a), 0, (int)lroundf(200 * (1 - a))}));
        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        expect_current_colour(1, 1, 1, a);
    }
}

TEST_F(ImageTest, BackgroundAlphaTestDissolvesTheLowAlphaAreasFirst) {
    /* Alpha greater than a reference rising from 0 to 1, over quarters of
     * opacity 255, 170, 85 and 0 drawn opaque (blend one, zero). */
    TestSection background("genBackground");
    background.params({1, 1, 2, 1, 5, 0, 1}).string(quarters({255, 170, 85, 0}));
    ASSERT_EQ(background.load(), "");
    struct Case {
        float localTime;
        bool shown[4]; /* red, green, blue, white quarter */
    };
    const Case cases[] = {
        {0.0f, {true, true, true, false}},
        {5.0f, {true, true, false, false}},
        {9.0f, {true, false, false, false}},
        {10.0f, {false, false, false, false}},
    };
    const int where[4][2] = {{LEFT, TOP}, {RIGHT, TOP}, {LEFT, BOTTOM}, {RIGHT, BOTTOM}};
    const Rgb colours[4] = {RED, GREEN, BLUE, WHITE};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "local time " << c.localTime);
        kit_fillRect(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, BLACK);
        RenderState found;
        background.render(c.localTime);
        for (int q = 0; q < 4; q++)
            EXPECT_TRUE(near_colour(kit_readPixel(where[q][0], where[q][1]),
                                    c.shown[q] ? colours[q] : BLACK))
                << "quarter " << q;
        expect_render_state(found);
    }
}

TEST_F(ImageTest, BackgroundNeedsSevenParamsAndOneString) {
    std::string picture = quarters();
    struct Case {
        int params;
        int strings;
        const char *message;
    };
    const Case cases[] = {
        {6, 1, "genBackground: Seven floats are needed"},
        {8, 1, "genBackground: Seven floats are needed"},
        {7, 0, "genBackground: A string pointing to a texture needed"},
        {7, 2, "genBackground: A string pointing to a texture needed"},
        {7, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.params << " params, " << c.strings << " strings");
        TestSection background("genBackground");
        for (int i = 0; i < c.params; i++)
            background.param(i, 1);
        for (int i = 0; i < c.strings; i++)
            background.string(picture);
        EXPECT_EQ(background.load(), c.message);
    }
}

TEST_F(ImageTest, BackgroundCodesAreCheckedAtTheFirstRender) {
    struct Case {
        std::vector<float> params;
        const char *message;
    };
    const Case cases[] = {
        {{1, 1, 0, 1, 7, 0, 0}, "Invalid Source Blending Mode: 0"},
        {{1, 1, 8, 13, 7, 0, 0}, "Invalid Destination Blending Mode: 13"},
        {{1, 1, -1, 13, 8, 0, 0}, "Invalid Alpha Mode: 8"},
        {{1, 1, 8, 9, 7, 1, 1.5f}, "Invalid Alpha Value: 1.250000"},
    };
    std::string picture = quarters();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TestSection background("genBackground");
        for (float p : c.params)
            background.param(background.section.paramCount, p);
        background.string(picture);
        ASSERT_EQ(background.load(), "");
        EXPECT_EQ(background.renderMessage(5), c.message);
        gltest_resetState();
    }
}

/* ---------------------------------------------------------------------------
 * gen3Dimage
 * ------------------------------------------------------------------------- */

TEST_F(ImageTest, ImageIsAsLargeInUnitsAsItsPictureInPixelsAndMovedByItsSpline) {
    struct Case {
        const char *name;
        std::vector<std::vector<float>> splines; /* constant transforms */
        Box box;
    };
    const Case cases[] = {
        {"no spline", {}, {96, 48, 160, 80}},
        {"half size", {{0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0}}, {112, 56, 144, 72}},
        /* Translated first, then scaled: 10 units right become 20 pixels. */
        {"translated, then doubled", {{2, 2, 1, 0, 0, 0, 10, 0, 0}}, {84, 32, 212, 96}},
        {"turned a quarter about z", {{1, 1, 1, 0, 0, 90, 0, 0, 0}}, {112, 32, 144, 96}},
        {"two splines: none applies",
         {{0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0}},
         {96, 48, 160, 80}},
    };
    std::string picture = halves(64, 32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection image("gen3Dimage");
        image.params({1, 1, 2, 1, 7, 0, 0}).string(picture);
        for (const std::vector<float> &spline : c.splines)
            image.constant(spline);
        ASSERT_EQ(image.load(), "");
        kit_fillRect(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, BLACK);
        load_pixel_units();
        RenderState found;

        image.render(2);

        EXPECT_EQ(drawn_box(), c.box);
        expect_render_state(found);
    }
}

TEST_F(ImageTest, ImageStandsUprightOverNearerGeometryAndFades) {
    TestSection image("gen3Dimage", 0, 4);
    image.params({0.2f, 0.6f, 2, 1, 7, 0, 0}).string(halves(64, 32));
    ASSERT_EQ(image.load(), "");
    const ImageData *data = image.record<ImageData>();
    EXPECT_EQ(data->rect.texture, data->texture);
    EXPECT_EQ(data->rect.vertex[1][0], 32.0f);
    EXPECT_EQ(data->rect.vertex[1][1], 16.0f);

    kit_fillRect(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, BLACK);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    load_pixel_units();
    RenderState found;

    image.render(2);

    EXPECT_TRUE(near_colour(kit_readPixel(128, 72), RED));
    EXPECT_TRUE(near_colour(kit_readPixel(128, 56), BLUE));
    expect_render_state(found);
    expect_blend_function(GL_ONE, GL_ZERO);
    /* Black: in replace mode only the opacity counts, halfway at 0.4. */
    expect_current_colour(0, 0, 0, 0.4f);
}

TEST_F(ImageTest, ImageLoadNeedsAPictureAndNineChannelsInALoneSpline) {
    std::string picture = halves(4, 2);
    {
        TestSection image("gen3Dimage");
        image.params({1, 1, 2, 1, 7, 0, 0});
        EXPECT_EQ(image.load(), "gen3Dimage: A string pointing to a texture needed");
    }
    {
        TestSection image("gen3Dimage");
        image.string(picture).constant({1, 1, 1, 0, 0, 0, 0, 0});
        EXPECT_EQ(image.load(), "Spline: 'spline0.spl' has 8 channels, 9 are needed");
    }
    {
        /* Two splines are not read, whatever their channels. */
        TestSection image("gen3Dimage");
        image.string(picture).constant({1}).constant({1});
        EXPECT_EQ(image.load(), "");
    }
    {
        /* Params it lacks read as 0: a blending code of 0 stops the first
         * render. */
        TestSection image("gen3Dimage");
        image.string(picture);
        ASSERT_EQ(image.load(), "");
        EXPECT_EQ(image.renderMessage(1), "Invalid Source Blending Mode: 0");
    }
}

}  // namespace image_test
