/*
 * loading_test.cpp - the loading screen in a real window: its record, the
 * images (upright, fading), the bar and its outline read back as pixels from
 * the shown screen, the state it leaves, its input checks, and the bar's
 * progress through the real loading sequence.
 */
#include "kernel/registry.h"
#include "resources/texture.h"
#include "sections/loading.h"
#include "sections/sections.h"
#include "support/fatal.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/recorder.h"

#include <GL/gl.h>
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace loading_test {

namespace {

const Rgb red = {255, 0, 0};
const Rgb green = {0, 255, 0};
const Rgb blue = {0, 0, 255};
const Rgb white = {255, 255, 255};
// The background image's grey level. With the white foreground fading in at progress p, a pixel
// away from the bar reads 64 + 191 * p, so 112 at p = 1/4 and 160 at p = 1/2.
const Rgb grey = {64, 64, 64};

/* The bar in the 320x240 window: columns 48 to 272, rows 43.2 to 48. */
const int barLeft = 48;
// The bar's full width in columns is 0.7 of the window, which is barX1 - barX0 in the record. That
// is 224 columns, so at p = 3/8 about 84 of them are filled.
const float barSpan = 0.7f * GLTEST_WIDTH;
// Every column count and bar check is taken on this row, which lies inside the bar's rows.
const int barRow = 45;

/* The screen the loading section last showed, rows from the bottom. */
struct Screen {
    Frame frame;
    Rgb at(int x, int y) const {
        return frame.atGl(x, y);
    }
    /* Columns of the bar's middle row that show `colour`. */
    int columns_of(const Rgb &colour) const {
        // Counts across the whole window width, so the result measures the fill only while the
        // images hold no green. Each channel may differ by up to 8.
        int count = 0;
        for (int x = 0; x < GLTEST_WIDTH; x++)
            count += near_colour(at(x, barRow), colour, 8) ? 1 : 0;
        return count;
    }
    // Both y0 and y1 are included, with rows counted from the bottom. Returns true as soon as one
    // pixel is within 8 of colour.
    bool shows_between(int x, int y0, int y1, const Rgb &colour) const {
        for (int y = y0; y <= y1; y++)
            if (near_colour(at(x, y), colour, 8))
                return true;
        return false;
    }
    // The outline is found as any pixel within 8 of black in the column's span.
    bool dark_between(int x, int y0, int y1) const {
        return shows_between(x, y0, y1, {0, 0, 0});
    }
};

Screen read_shown() {
    return {read_frame()};
}

/* A TGA of `width` x `height` whose pixel (x, y), y from the top, is
 * `pixel(x, y)`; 32 bits with `alpha`, stored bottom row first unless
 * `topFirst`. */
void write_tga(const std::string &path, int width, int height, bool alpha, bool topFirst,
               const std::function<Rgb(int, int)> &pixel) {
    // Pixels go in top row first, with x fastest. The flags tell tga_write whether to add alpha
    // and whether to store the top row first.
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(pixel(x, y));
    tga_write(path, width, height, pixels,
              (alpha ? TGA_ALPHA : TGA_RGB) | (topFirst ? TGA_TOP_FIRST : TGA_RGB));
}

std::function<Rgb(int, int)> flat(Rgb colour) {
    return [colour](int, int) { return colour; };
}

std::function<Rgb(int, int)> top_and_bottom(Rgb top, Rgb bottom) {
    // Rows 0 and 1, the top half of a 4-row image, get top and the rest get bottom, so a picture
    // drawn upside down swaps the two colours on screen.
    return [top, bottom](int, int y) { return y < 2 ? top : bottom; };
}

class LoadingTest : public GlTest {
  protected:
    // Each test starts with a fresh temporary folder holding a 4 x 4 grey background and a 4 x 4
    // white foreground. The section's bar is set to opaque green {0, 1, 0, 1}, which the pixel
    // checks look for.
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        char name[] = "/tmp/loading_test.XXXXXX";
        // mkdtemp rewrites the XXXXXX in name and returns null on failure; ASSERT_NE then ends
        // SetUp before any path is built.
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        back = dir + "/back.tga";
        front = dir + "/front.tga";
        write_tga(back, 4, 4, false, false, flat(grey));
        write_tga(front, 4, 4, false, false, flat(white));
        configure(section, {0, 1, 0, 1});
    }
    void TearDown() override {
        // The files are removed before rmdir, which fails on a folder that is not empty. The load
        // counters go back to 0 so the next test starts with no progress.
        unlink(back.c_str());
        unlink(front.c_str());
        rmdir(dir.c_str());
        mySection = nullptr;
        demoSystem.loadDone = demoSystem.loadTypeCount = demoSystem.loadSectionCount = 0;
    }

    void configure(Section &s, const std::vector<float> &params) {
        s.paramCount = (int32_t)params.size();
        for (size_t i = 0; i < params.size(); i++)
            s.params[i] = params[i];
        s.stringCount = 2;
        // The strings point into the fixture's back and front buffers, so they stay valid only
        // while those strings keep their text. write_tga rewrites the files but keeps the names.
        s.strings[0] = (char *)back.c_str();
        s.strings[1] = (char *)front.c_str();
    }

    LoadingScreen *load() {
        // load_loading takes its section from mySection, so mySection is set first; the record it
        // builds is read back from privateData.
        mySection = &section;
        load_loading();
        return (LoadingScreen *)section.privateData;
    }

    /* Shows the screen at progress done / steps and reads it back. */
    Screen show(int done, int steps) {
        // The progress p = done / steps is split across the two counters so that their sum is
        // steps. For example, 15 steps give 8 types and 7 sections, and 4 steps give 2 and 2.
        demoSystem.loadDone = done;
        demoSystem.loadTypeCount = steps - steps / 2;
        demoSystem.loadSectionCount = steps / 2;
        mySection = &section;
        render_loading();
        return read_shown();
    }

    std::string dir, back, front;
    Section section{};
};

} // namespace

TEST_F(LoadingTest, LoadBuildsTheRecordFromTheInputs) {
    // Four distinct bar channels and textures of unlike sizes, one of them with alpha, so each
    // field of the record can be traced to its input.
    configure(section, {0.25f, 0.5f, 0.75f, 0.125f});
    write_tga(back, 4, 2, false, false, flat(grey));
    write_tga(front, 2, 4, true, false, flat(white));
    LoadingScreen *screen = load();
    ASSERT_NE(screen, nullptr);

    const Texture *background = tex_array[screen->background];
    const Texture *foreground = tex_array[screen->foreground];
    EXPECT_EQ(background->width, 4);
    EXPECT_EQ(background->height, 2);
    EXPECT_EQ(foreground->width, 2);
    EXPECT_EQ(foreground->height, 4);
    for (const Texture *texture : {background, foreground}) {
        EXPECT_EQ(texture->properties, TEX_CLAMP);
        EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
    }

    EXPECT_EQ(screen->x0, 0.0f);
    EXPECT_EQ(screen->y0, 0.0f);
    EXPECT_EQ(screen->x1, 1.0f);
    EXPECT_EQ(screen->y1, 1.0f);
    const float vertex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The texture row coordinate runs against vertex y: the bottom corners take t = 1 and the top
    // ones t = 0.
    const float texcoord[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(screen->vertex[k][0], vertex[k][0]) << "corner " << k;
        EXPECT_EQ(screen->vertex[k][1], vertex[k][1]) << "corner " << k;
        EXPECT_EQ(screen->texcoord[k][0], texcoord[k][0]) << "corner " << k;
        EXPECT_EQ(screen->texcoord[k][1], texcoord[k][1]) << "corner " << k;
    }
    // The bar spans x 0.15 to 0.85 and y 0.18 to 0.2 of the screen, which is columns 48 to 272 in
    // the 320 x 240 window.
    EXPECT_EQ(screen->barX0, 0.15f);
    EXPECT_EQ(screen->barY0, 0.18f);
    EXPECT_EQ(screen->barX1, 0.85f);
    EXPECT_EQ(screen->barY1, 0.2f);
    EXPECT_EQ(screen->barWidth, 0.85f - 0.15f);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(screen->barColor[k], section.params[k]);

    /* A second load (the load pass of a loading section on the timeline)
     * builds a new record with its own textures. */
    LoadingScreen *again = load();
    EXPECT_NE(again, screen);
    // tex_number counts the textures made so far. The second record owns the two just added,
    // background before foreground.
    EXPECT_EQ(again->background, tex_number - 2);
    EXPECT_EQ(again->foreground, tex_number - 1);
}

TEST_F(LoadingTest, WrongInputCountsStopBeforeAnythingLoads) {
    struct Case {
        int params, strings;
        const char *message;
    };
    // Params are checked before strings, so {5, 1} reports the float count. With four params, both
    // one and three strings are refused.
    const Case cases[] = {
        {3, 2, "Script: four floats are needed in loading section"},
        {5, 2, "Script: four floats are needed in loading section"},
        {0, 0, "Script: four floats are needed in loading section"},
        {5, 1, "Script: four floats are needed in loading section"}, /* params first */
        {4, 1, "Script: two strings are needed in loading section"},
        {4, 3, "Script: two strings are needed in loading section"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Section s{};
        // Every param is 1.0, and a third string is set in slot 2 so that a count of three strings
        // has something to point at.
        configure(s, std::vector<float>((size_t)c.params, 1.0f));
        s.stringCount = c.strings;
        s.strings[2] = (char *)front.c_str();
        int textures = tex_number;
        mySection = &s;
        EXPECT_EQ(fatal_message([] { load_loading(); }), c.message);
        // The refusal comes before any texture is made: privateData stays null and tex_number does
        // not move.
        EXPECT_EQ(s.privateData, nullptr);
        EXPECT_EQ(tex_number, textures);
    }

    std::string missing = dir + "/missing.tga";
    section.strings[0] = (char *)missing.c_str();
    // rfind with start 0 only tests that the message begins with the missing path, whatever text
    // follows it.
    EXPECT_EQ(fatal_message([this] { load(); }).rfind("Error loading texture " + missing, 0), 0u);
}

TEST_F(LoadingTest, ImagesAreDrawnUprightWhateverTheFilesRowOrder) {
    /* Background shown alone at p = 0, foreground over it at p = 1. */
    for (bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "first file row on top" : "last file row on top");
        write_tga(back, 4, 4, false, topFirst, top_and_bottom(red, blue));
        write_tga(front, 4, 4, false, topFirst, top_and_bottom(green, white));
        load();
        Screen screen = show(0, 4);
        EXPECT_TRUE(near_colour(screen.at(160, 180), red));
        EXPECT_TRUE(near_colour(screen.at(160, 60), blue));
        screen = show(4, 4);
        EXPECT_TRUE(near_colour(screen.at(160, 180), green));
        EXPECT_TRUE(near_colour(screen.at(160, 60), white));
    }
}

TEST_F(LoadingTest, ForegroundFadesInUnlessItHasItsOwnAlpha) {
    struct Case {
        const char *name;
        bool alpha;
        Rgb foreground;
        int done, steps;
        Rgb expected;
    };
    // With its own alpha the foreground ignores progress: opaque white shows at p = 0 and clear
    // white leaves grey at p = 1. Alpha 128 over grey reads 64 + 191 * 128 / 255, about 160, even
    // at p = 1/4.
    const Case cases[] = {
        {"no alpha, p = 0", false, white, 0, 4, grey},
        {"no alpha, p = 1/4", false, white, 1, 4, {112, 112, 112, 255}},
        {"no alpha, p = 1/2", false, white, 2, 4, {160, 160, 160, 255}},
        {"no alpha, p = 1", false, white, 4, 4, white},
        {"opaque alpha, p = 0", true, white, 0, 4, white},
        {"clear alpha, p = 1", true, {255, 255, 255, 0}, 4, 4, grey},
        {"half alpha, p = 1/4", true, {255, 255, 255, 128}, 1, 4, {160, 160, 160, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_tga(front, 4, 4, c.alpha, false, flat(c.foreground));
        load();
        // Point (160, 160) lies well above the bar, so only the two images show there.
        EXPECT_TRUE(near_colour(show(c.done, c.steps).at(160, 160), c.expected));
    }
}

TEST_F(LoadingTest, BarFillsItsShareOfTheOutlinedRectangle) {
    load();
    // 13/13 is a full bar, and 14/15 is the last step of the real sequence below. At 14/15 the
    // fill is 224 * 14 / 15, about 209 columns.
    const int steps[][2] = {{0, 8}, {1, 8}, {3, 8}, {4, 8}, {7, 8}, {8, 8}, {13, 13}, {14, 15}};
    for (const auto &step : steps) {
        float p = (float)step[0] / (float)step[1];
        SCOPED_TRACE(::testing::Message() << "p = " << step[0] << "/" << step[1]);
        Screen screen = show(step[0], step[1]);
        int filled = screen.columns_of(green);
        EXPECT_NEAR(filled, barSpan * p, 1.0);
        if (filled > 0) {
            // The fill starts at column 48, and no green lies two columns to its left.
            EXPECT_TRUE(near_colour(screen.at(barLeft, barRow), green));
            EXPECT_FALSE(near_colour(screen.at(barLeft - 2, barRow), green));
        }
        /* The outline frames the empty part: above and below it, and at its
         * right end while the bar is not full. */
        int empty = barLeft + (int)(barSpan * p) + 3;
        if (empty < barLeft + (int)barSpan - 2) {
            EXPECT_TRUE(screen.dark_between(empty, 41, 50)) << "column " << empty;
            // Either column 272 or 271 is accepted as the outline's right edge.
            EXPECT_TRUE(screen.dark_between(barLeft + (int)barSpan, barRow, barRow) ||
                        screen.dark_between(barLeft + (int)barSpan - 1, barRow, barRow));
        }
        /* Away from the bar only the images show. */
        int image = (int)(64.0f + 191.0f * p + 0.5f);
        EXPECT_TRUE(near_colour(screen.at(160, 60), {image, image, image, 255}));
        // Rows 52 to 60 and 30 to 40 at column 160 lie beyond the outline's 41 to 50 band, so they
        // must show no black.
        EXPECT_FALSE(screen.dark_between(160, 52, 60));
        EXPECT_FALSE(screen.dark_between(160, 30, 40));
    }
}

TEST_F(LoadingTest, BarColourAndItsAlphaAlsoRuleTheOutline) {
    struct Case {
        std::vector<float> params;
        Rgb filled; /* over the grey background at p = 1/2 with a white foreground: 160 */
        Rgb outline;
    };
    // Filled pixels mix the bar colour by its alpha over a grey of 160. Red at alpha 0.5 gives 0.5
    // * 255 + 0.5 * 160, about 208, and 0.5 * 160 = 80 for green and blue. The black outline at
    // the same alpha also reads 80.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f, 1.0f}, {51, 102, 153, 255}, {0, 0, 0, 255}},
        {{1.0f, 0.0f, 0.0f, 0.5f}, {208, 80, 80, 255}, {80, 80, 80, 255}},
        {{0.0f, 1.0f, 0.0f, 0.0f}, {160, 160, 160, 255}, {160, 160, 160, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.params[3]);
        configure(section, c.params);
        load();
        Screen screen = show(2, 4);
        EXPECT_TRUE(near_colour(screen.at(barLeft + 20, barRow), c.filled));
        // Column 216 lies in the empty part at p = 1/2, where the fill ends near column 160.
        // Column 68, used with barLeft + 20, lies inside the fill.
        int emptyColumn = barLeft + (int)(barSpan * 0.75f);
        if (c.params[3] > 0.0f) {
            EXPECT_TRUE(screen.shows_between(emptyColumn, 41, 50, c.outline));
        } else {
            /* Alpha 0: neither the outline nor the bar, the images everywhere. */
            for (int y = 38; y <= 52; y++) {
                EXPECT_TRUE(near_colour(screen.at(emptyColumn, y), {160, 160, 160, 255}))
                    << "row " << y;
                EXPECT_TRUE(near_colour(screen.at(barLeft + 20, y), {160, 160, 160, 255}))
                    << "row " << y;
            }
        }
    }
}

TEST_F(LoadingTest, RenderLeavesTheCommonStateAndTheBarColour) {
    // The bar alpha is 0.5 and the four channels differ, so the current colour left behind can be
    // matched channel by channel.
    configure(section, {0.25f, 0.5f, 0.75f, 0.5f});
    load();

    /* Matrices as a previous frame might have left them. */
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.25f, 0.5f, 0.0f);
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    GLint depthBefore[2];
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthBefore[1]);
    // The depth buffer is filled with 0.25 and the clear value is then set back to 1.0. Reading
    // 1.0 after the render therefore shows that the screen cleared the depth buffer itself.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);

    show(1, 2);

    // After the render, depth testing and 2D texturing must be on and blending off.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], projection[i]) << "projection " << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], modelview[i]) << "modelview " << i;
    GLint value = 0;
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    EXPECT_EQ(value, depthBefore[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
    EXPECT_EQ(value, depthBefore[1]);

    float colour[4];
    // The bar colour, alpha included, stays as the current colour.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(colour[k], section.params[k]) << "channel " << k;

    /* The screen started from a cleared depth buffer. */
    float depth = 0.0f;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* ---------------------------------------------------------------------------
 * Through the real loading sequence
 * ------------------------------------------------------------------------- */

namespace {

// Kept global because render_and_measure goes into a plain function slot that can carry no state.
std::vector<int> shownBars; /* filled columns of every screen shown */

// Used as the loading type's render function below, so every screen the sequence shows is drawn by
// the real render_loading and then measured.
void render_and_measure() {
    render_loading();
    shownBars.push_back(read_shown().columns_of(green));
}

// Type indexes, used both to fill sectionFunction and to set each recorded section's type.
static const TypeRow LOADING{"loading"}, FADER{"efxFader"}, CAMERA{"genCamera"},
    SOUND{"genSound"};

} // namespace

TEST_F(LoadingTest, BarGrowsOneStepPerShownPreloadAndLoad) {
    struct Case {
        const char *name;
        float loadingEnd; /* the loading section runs from 0 to this */
        int steps, total;
    };
    /* demo_start 5: a loading section ending at 1 is outside the played range. */
    const Case cases[] = {
        {"loading section outside the played range", 1.0f, 13, 13},
        {"loading section inside the played range", 6.0f, 14, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        Recorder rec;
        // Only the LOADING row gets the loading functions, and its render slot measures each
        // screen after drawing it.
        sectionFunction[LOADING] = {"loading",
                                    preload_loading,
                                    load_loading,
                                    init_loading,
                                    render_and_measure,
                                    end_loading,
                                    0,
                                    NULL,
                                    NULL,
                                    NULL,
                                    NULL,
                                    NULL,
                                    NULL};
        demoSystem.demo_start = 5.0f;
        // The loading section runs from 0 to loadingEnd with an opaque green bar, so columns_of
        // counts its fill.
        configure(*rec.add("L", LOADING, 0, c.loadingEnd), {0, 1, 0, 1});
        const int types[10] = {FADER, CAMERA, SOUND, FADER,  CAMERA,
                               SOUND, FADER,  FADER, CAMERA, SOUND};
        for (int i = 0; i < 10; i++)
            rec.add("S" + std::to_string(i), types[i], 5.0f + (float)i * 0.5f, 20.0f);
        shownBars.clear();

        init_sectionQueues();

        // Every screen is measured against the final total, so step k shows 224 * k / total
        // columns. With a total of 15, step 1 shows about 15 columns and step 14 about 209.
        EXPECT_EQ(demoSystem.loadTypeCount + demoSystem.loadSectionCount, c.total);
        EXPECT_EQ(demoSystem.loadDone, c.steps);
        ASSERT_EQ(shownBars.size(), (size_t)c.steps) << "one screen per step, none before";
        for (int k = 1; k <= c.steps; k++)
            EXPECT_NEAR(shownBars[(size_t)k - 1], barSpan * (float)k / (float)c.total, 1.0)
                << "step " << k;

        /* Steps faster than the redraws: the first step shows, then the
         * last state, once. */
        shownBars.clear();
        // With msPerStep at 0 the steps come faster than the redraws.
        rec.msPerStep = 0;
        demoSystem.readyQueue = nullptr;
        init_sectionQueues();
        ASSERT_EQ(shownBars.size(), 2u);
        EXPECT_NEAR(shownBars[0], barSpan / (float)c.total, 1.0);
        EXPECT_NEAR(shownBars[1], barSpan * (float)c.steps / (float)c.total, 1.0);
        // demo_start goes back to 0 for the next case and later tests, because TearDown does not
        // reset it.
        demoSystem.demo_start = 0.0f;
    }
}

}  // namespace loading_test
