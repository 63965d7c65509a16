/*
 * colour_test.cpp - the colour post effects in a real window: every pixel of
 * the render area before and after the effect, the grey copy's texture, the
 * parameter checks, and the render state each effect leaves behind.
 */
#include "gl/gldrv.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "sections/sections.h"
#include "support/fatal.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace colour_test {

namespace {

// Three bytes a pixel, with no padding between rows, in the row order glReadPixels gives.
typedef std::vector<unsigned char> Pixels; /* RGB rows of the render area */

// Reads the whole render area as tightly packed RGB, so the vector holds width × height × 3 bytes.
Pixels read_area() {
    Pixels pixels((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    // Pack alignment 1 keeps rows unpadded. With the default of 4, a row whose byte count is not a
    // multiple of four would be padded and the read would overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE,
                 pixels.data());
    return pixels;
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5, which rounds to 128; -1 gives 0;
// 2 gives 255.
int to_byte(float value) {
    return (int)lroundf(std::min(1.0f, std::max(0.0f, value)) * 255.0f);
}

/* Compares every pixel with `expected(before)`; reports the first misses. */
template <typename F>
::testing::AssertionResult every_pixel(const Pixels &before, const Pixels &after, F expected,
                                       int tolerance = 2) {
    // Walks the two buffers three bytes at a time, so both must have the same size. A pixel misses
    // when any channel is more than `tolerance` away from the expectation.
    int misses = 0;
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (size_t i = 0; i < before.size(); i += 3) {
        Rgb in = {before[i], before[i + 1], before[i + 2]};
        Rgb want = expected(in);
        Rgb got = {after[i], after[i + 1], after[i + 2]};
        if (abs(got.r - want.r) > tolerance || abs(got.g - want.g) > tolerance ||
            abs(got.b - want.b) > tolerance) {
            // The post-increment means only misses 0, 1 and 2 are described; later misses are only
            // counted in the final total.
            if (misses++ < 3)
                result << "pixel " << i / 3 << ": (" << in.r << ", " << in.g << ", " << in.b
                       << ") became (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                       << want.r << ", " << want.g << ", " << want.b << "); ";
        }
    }
    if (misses == 0)
        return ::testing::AssertionSuccess();
    return result << misses << " pixels differ";
}

class ColourTest : public GlTest {
  protected:
    // Each test starts from a reset bind cache and render state. mySection is pointed at the
    // fixture's own section, which the effects' load and render functions read.
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        gldrv_initRender();
        /* Matrices as an earlier section might leave them; the effects must
         * not care and must put them back. */
        kit_loadTestMatrices();
        mySection = &section;
        // Four seconds, so the cases' local times of 1, 2 and 4 seconds are a quarter, half and
        // all of the section.
        section.duration = 4.0f;
    }
    void TearDown() override {
        // The section dies with the fixture, so mySection is cleared to keep no pointer to it past
        // the test.
        mySection = nullptr;
    }

    /* A picture that gives every pixel of the render area its own colour,
     * drawn near the viewer so that an effect left to the depth test would
     * lose against it. */
    Pixels draw_picture() {
        // The projection and modelview are pushed and replaced with a 0..1 orthographic view, so
        // the quad fills the area whatever matrices kit_loadTestMatrices left. Both are popped
        // afterwards.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // Texturing is off so the vertex colours are drawn unmodulated. It is turned back on after
        // the quad, so the effect under test starts with texturing enabled.
        glDisable(GL_TEXTURE_2D);
        // With glOrtho(…, -1, 1), eye z 0.9 maps to window depth 0.05, near the front of the depth
        // range.
        const float z = 0.9f;
        glBegin(GL_QUADS);
        glColor3ub(200, 40, 20);
        glVertex3f(0, 0, z);
        glColor3ub(30, 220, 60);
        glVertex3f(1, 0, z);
        glColor3ub(250, 250, 120);
        glVertex3f(1, 1, z);
        glColor3ub(60, 90, 230);
        glVertex3f(0, 1, z);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        // An arbitrary grey with alpha 0.3 as the current colour. An effect that blends with the
        // current colour instead of setting its own would show it, and expect_current_colour later
        // checks the colour each effect leaves.
        glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
        return read_area();
    }

    // Sets paramCount to the vector's size and copies the values. Entries past the count keep
    // whatever earlier calls put there, and the vector must fit in section.params.
    void set_params(const std::vector<float> &params) {
        section.paramCount = (int32_t)params.size();
        for (size_t i = 0; i < params.size(); i++)
            section.params[i] = params[i];
    }

    // Value-initialised, so a fresh fixture starts with zero counts and null pointers.
    Section section{};
};

/* The grey that a colour becomes in a luminance copy: OpenGL takes the red
 * channel of the colour buffer as the luminance. */
int luminance_of(const Rgb &c) {
    return c.r;
}

// Index in tex_array of the grey copy's texture, -1 until the first preload. It is shared by every
// test in the process.
int blackWhiteTexture = -1;

void preload_black_white_once() {
    // The guard runs the preload only once, so repeated tests do not add textures. The new texture
    // is taken to be the last one made, index tex_number - 1.
    if (blackWhiteTexture < 0) {
        preload_efxBlackWhite();
        blackWhiteTexture = tex_number - 1;
    }
}

} // namespace

/* ---------------------------------------------------------------------------
 * efxFader
 * ------------------------------------------------------------------------- */

TEST_F(ColourTest, FaderLaysItsInterpolatedColourOverTheFrame) {
    // Params are the start colour r, g, b, a and then the end colour. For example, {0, 0, 1, 0.2,
    // 1, 0, 0, 1} at 1 s of 4 is a quarter of the way: r 0.25, b 0.75, a 0.2 + 0.25 × 0.8 = 0.4.
    // At 6 s the fraction is 1.5, so alpha 0.4 becomes 0.6.
    struct Case {
        const char *name;
        std::vector<float> params;
        float localTime;  /* of a 4-second section */
        float r, g, b, a; /* the colour it lays at that time, before clamping */
    };
    const Case cases[] = {
        {"black fade at its start", {0, 0, 0, 0, 0, 0, 0, 1}, 0.0f, 0, 0, 0, 0},
        {"black fade halfway", {0, 0, 0, 0, 0, 0, 0, 1}, 2.0f, 0, 0, 0, 0.5f},
        {"black fade at its end", {0, 0, 0, 0, 0, 0, 0, 1}, 4.0f, 0, 0, 0, 1},
        {"constant opaque colour hides the frame",
         {1, 0.5f, 0, 1, 1, 0.5f, 0, 1},
         1.3f,
         1,
         0.5f,
         0,
         1},
        {"colour and alpha both move", {0, 0, 1, 0.2f, 1, 0, 0, 1}, 1.0f, 0.25f, 0, 0.75f, 0.4f},
        {"past the end, not clamped", {1, 1, 1, 0, 1, 1, 1, 0.4f}, 6.0f, 1, 1, 1, 0.6f},
        {"values outside 0 to 1 reach OpenGL",
         {2, -1, 0.5f, 1, 2, -1, 0.5f, 1},
         0.0f,
         2,
         -1,
         0.5f,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_params(c.params);
        section.localTime = c.localTime;
        // The render state is reset for every case so one case's effect cannot change the next
        // one's frame.
        gldrv_initRender();
        Pixels before = draw_picture();
        RenderState found;

        // fatal_message gives an empty string when the call raises no fatal error. ASSERT stops
        // the test there, so render never runs after a failed load.
        ASSERT_EQ(fatal_message([] { load_efxFader(); }), "");
        render_efxFader();

        // Blending sees the colour clamped to 0..1, while the current colour keeps the values
        // given (checked below). So only the pixel expectation clamps: r 2, g -1, b 0.5, a 1 gives
        // the pixel (255, 0, 128).
        float a = std::min(1.0f, std::max(0.0f, c.a));
        EXPECT_TRUE(every_pixel(before, read_area(), [&](const Rgb &in) {
            // Source times alpha plus frame times one minus alpha. Halfway through the black fade,
            // a is 0.5, so the red 200 of a pixel becomes 100.
            return Rgb{to_byte(to_byte(c.r) / 255.0f * a + in.r / 255.0f * (1 - a)),
                       to_byte(to_byte(c.g) / 255.0f * a + in.g / 255.0f * (1 - a)),
                       to_byte(to_byte(c.b) / 255.0f * a + in.b / 255.0f * (1 - a))};
        }));
        expect_render_state(found);
        expect_current_colour(c.r, c.g, c.b, c.a);
        expect_blend_function(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

/* ---------------------------------------------------------------------------
 * efxBlackWhite
 * ------------------------------------------------------------------------- */

TEST_F(ColourTest, BlackWhitePreloadMakesOneRenderAreaSizedLuminanceTexture) {
    preload_black_white_once();
    const Texture *texture = tex_array[blackWhiteTexture];
    EXPECT_EQ(texture->width, GLTEST_RTT_WIDTH);
    EXPECT_EQ(texture->height, GLTEST_RTT_HEIGHT);
    EXPECT_EQ(texture->format, (GLenum)GL_LUMINANCE);
    EXPECT_EQ(texture->components, 1);
    EXPECT_EQ(texture->properties, TEX_LINEAR | TEX_CLAMP);
    ASSERT_NE(texture->id, TEX_NOT_UPLOADED);

    // A luminance size of 8 with a red size of 0 shows the driver kept a one-channel luminance
    // format rather than widening the texture to RGB.
    glBindTexture(GL_TEXTURE_2D, texture->id);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &value);
    EXPECT_EQ(value, 8);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &value);
    EXPECT_EQ(value, 0);
    /* texel for pixel: nearest, which gives the linear pixels (below) */
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    // The texture was bound directly, bypassing the texture module, so its bind cache is reset to
    // match.
    tex_reset_bind();
}

// Renders the same noise twice, once with nearest and once with linear filters on the grey copy.
// Equal outputs show each pixel samples exactly one texel's centre, where the two filters agree.
TEST_F(ColourTest, BlackWhiteNearestFilteringGivesTheLinearPixels) {
    preload_black_white_once();
    set_params({0.6f, 0.6f});
    section.localTime = 1.0f;
    ASSERT_EQ(fatal_message([] { load_efxBlackWhite(); }), "");
    /* noise: any mixing of neighbouring texels would show */
    Pixels noise((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    // Fixed-seed linear congruential steps, taking the top byte of each, give the same noise on
    // every run.
    unsigned state = 12345;
    for (unsigned char &byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = (unsigned char)(state >> 24);
    }
    Pixels out[2];
    const GLint filters[2] = {GL_NEAREST, GL_LINEAR};
    for (int i = 0; i < 2; i++) {
        gldrv_initRender();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // A pixel-sized orthographic view places the raster position at the area's corner. The
        // projection can be popped straight away because the raster position is already set.
        glOrtho(0, GLTEST_RTT_WIDTH, 0, GLTEST_RTT_HEIGHT, -1, 1);
        glRasterPos2i(0, 0);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // The unpack alignment is saved, set to 1 for the unpadded RGB rows, and restored, so
        // later uploads see the value they had.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, noise.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glBindTexture(GL_TEXTURE_2D, tex_array[blackWhiteTexture]->id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filters[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filters[i]);
        tex_reset_bind();
        render_efxBlackWhite();
        out[i] = read_area();
    }
    // Nearest filtering is put back so later tests, such as the preload check, find the texture as
    // the preload made it.
    glBindTexture(GL_TEXTURE_2D, tex_array[blackWhiteTexture]->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    tex_reset_bind();
    // The output must differ from the noise, so that the equality below is not met by an effect
    // that changed nothing.
    EXPECT_NE(out[0], noise);
    EXPECT_TRUE(out[0] == out[1]);
}

// Opacity moves from start to end over the 4-second section: 0 to 1 at 1 s gives 0.25, and at 2 s
// gives 0.5.
TEST_F(ColourTest, BlackWhiteLaysTheGreyFrameAtItsInterpolatedOpacity) {
    preload_black_white_once();
    struct Case {
        const char *name;
        float start, end, localTime;
        float opacity;
    };
    const Case cases[] = {
        {"fully grey", 1, 1, 2.0f, 1},
        {"fading out the colour, halfway", 0, 1, 2.0f, 0.5f},
        {"fading the colour back in, at the end", 1, 0, 4.0f, 0},
        {"a quarter in", 0, 1, 1.0f, 0.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_params({c.start, c.end});
        section.localTime = c.localTime;
        gldrv_initRender();
        Pixels before = draw_picture();
        RenderState found;

        ASSERT_EQ(fatal_message([] { load_efxBlackWhite(); }), "");
        render_efxBlackWhite();

        /* Texel for pixel: each pixel gets the grey of its own colour. */
        EXPECT_TRUE(every_pixel(before, read_area(), [&](const Rgb &in) {
            // Grey at the given opacity over the colour frame. For (200, 40, 20) at opacity 0.5,
            // grey is 100, giving (200, 120, 110).
            float grey = luminance_of(in) * c.opacity;
            float keep = 1 - c.opacity;
            return Rgb{(int)lroundf(grey + in.r * keep), (int)lroundf(grey + in.g * keep),
                       (int)lroundf(grey + in.b * keep)};
        }));
        expect_render_state(found);
        expect_current_colour(1, 1, 1, c.opacity);
        expect_blend_function(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Texturing is turned off just before the effect. Equal grey channels show the effect enables
// texturing itself, and texturing is still on afterwards.
TEST_F(ColourTest, BlackWhiteGivesEqualChannelsEvenWhenTexturingWasLeftOff) {
    preload_black_white_once();
    set_params({1, 1});
    section.localTime = 1.0f;
    Pixels before = draw_picture();
    glDisable(GL_TEXTURE_2D);
    render_efxBlackWhite();
    Pixels after = read_area();
    EXPECT_TRUE(every_pixel(before, after, [](const Rgb &in) {
        int grey = luminance_of(in);
        return Rgb{grey, grey, grey};
    }));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

/* ---------------------------------------------------------------------------
 * efxInverse
 * ------------------------------------------------------------------------- */

TEST_F(ColourTest, InverseInvertsEveryChannelAndTwiceCancels) {
    set_params({0.5f, 0.5f, 0.5f}); /* read by nobody */
    Pixels before = draw_picture();
    RenderState found;

    ASSERT_EQ(fatal_message([] { load_efxInverse(); }), "");
    render_efxInverse();
    // Tolerance 1 rather than 2, because inverting is exact apart from rounding.
    EXPECT_TRUE(every_pixel(
        before, read_area(),
        [](const Rgb &in) {
            return Rgb{255 - in.r, 255 - in.g, 255 - in.b};
        },
        1));
    expect_render_state(found);
    expect_current_colour(1, 1, 1, 1);
    // With a white source, (ONE_MINUS_DST_COLOR, ZERO) gives (1 - dst) × 1 + 0, that is, 255 minus
    // each channel.
    expect_blend_function(GL_ONE_MINUS_DST_COLOR, GL_ZERO);

    // A second inversion must bring back the original picture.
    render_efxInverse();
    EXPECT_TRUE(every_pixel(
        before, read_area(), [](const Rgb &in) { return in; }, 1));
    expect_render_state(found);
}

/* ---------------------------------------------------------------------------
 * Whatever state they find, they leave the common one
 * ------------------------------------------------------------------------- */

TEST_F(ColourTest, EffectsLeaveTheCommonStateWhateverTheyFound) {
    preload_black_white_once();
    struct Case {
        const char *name;
        void (*render)(void);
        std::vector<float> params;
    };
    const Case cases[] = {
        {"fader", render_efxFader, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"black and white", render_efxBlackWhite, {0, 1}},
        {"inverse", render_efxInverse, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_params(c.params);
        section.localTime = 2.0f;
        // Depth test off, texturing off and additive blending on, so the case differs from the
        // common state in each of these flags before the effect runs.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        RenderState found;
        c.render();
        expect_render_state(found);
        GLint depthFunc = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        // Besides the flags, the depth function must end as GL_LEQUAL.
        EXPECT_EQ(depthFunc, GL_LEQUAL);
    }
}

/* ---------------------------------------------------------------------------
 * Parameter checks
 * ------------------------------------------------------------------------- */

TEST_F(ColourTest, LoadChecksTheExactParameterCount) {
    // The fader needs exactly eight parameters and black & white exactly two. Fewer or more both
    // fail. Inverse accepts 0 and 5 alike.
    struct Case {
        void (*load)(void);
        int count;
        const char *message;
    };
    const Case cases[] = {
        {load_efxFader, 7, "Eight floats needed in fader"},
        {load_efxFader, 9, "Eight floats needed in fader"},
        {load_efxFader, 0, "Eight floats needed in fader"},
        {load_efxFader, 8, ""},
        {load_efxBlackWhite, 1, "Two floats needed in black & white"},
        {load_efxBlackWhite, 3, "Two floats needed in black & white"},
        {load_efxBlackWhite, 2, ""},
        {load_efxInverse, 0, ""},
        {load_efxInverse, 5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " params: " << c.message);
        // Every value is 0.5, since only the count is checked here.
        set_params(std::vector<float>((size_t)c.count, 0.5f));
        EXPECT_EQ(fatal_message(c.load), c.message);
    }
}

}  // namespace colour_test
