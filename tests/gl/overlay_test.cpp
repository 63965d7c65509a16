/*
 * overlay_test.cpp - the debug font and overlays in a real window: which
 * cell a character draws and where, the pen across lines, the blending, the
 * matrices and state left behind, the overlays' text drawn with the
 * demo's own font image, and the fault band over a known picture.
 */
#include "gl/font.h"
#include "gl/gldrv.h"
#include "output/overlay.h"
#include "output/present.h"
#include "kernel/demo.h"
#include "resources/texture.h"
#include "scene/camera.h"
#include "support/fatal.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace overlay_test {

namespace {

const char *const fontPath = DATA_DIR "/fonts/font.tga";

/* True when no pixel of the rectangle [x0, x1) x [y0, y1), counted from the
 * top-left corner like the font, is lit. */
bool dark_in(const Frame &frame, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (!frame.at(x, y).dark())
                return false;
    return true;
}

/* True when no pixel outside the rectangle is lit. */
bool dark_outside(const Frame &frame, int x0, int y0, int x1, int y1) {
    for (int y = 0; y < GLTEST_HEIGHT; y++)
        for (int x = 0; x < GLTEST_WIDTH; x++)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) && !frame.at(x, y).dark())
                return false;
    return true;
}

/* Writes a 32-bit TGA, rows from the top, of cells of 16 pixels, each cell a
 * solid colour of its own: cell k is cell_colour(k), alpha 255. */
const int cellEdge = 16;

Rgb cell_colour(int k) {
    return {40 + 10 * k, 250 - 10 * k, (k * 37) % 200 + 30};
}

std::string write_grid(int columns, int rows) {
    int width = columns * cellEdge, height = rows * cellEdge;
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(cell_colour((y / cellEdge) * columns + x / cellEdge));
    std::string path = "/tmp/overlay_test_" + std::to_string(getpid()) + ".tga";
    tga_write(path, width, height, pixels, TGA_ALPHA | TGA_TOP_FIRST);
    return path;
}

Font grid_font(const char *map, int columns, int rows) {
    std::string path = write_grid(columns, rows);
    Font font;
    text_load_font(&font, map, columns, rows, path.c_str());
    unlink(path.c_str());
    font.path = "grid";
    return font;
}

void load_debug_font() {
    static bool loaded;
    if (!loaded)
        text_load_font(&debugFont, strDebugFont, 16, 16, fontPath);
    loaded = true;
}

class FontTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    /* Draws single cells the way glPrintf does, without its blending. */
    void draw_chars(const Font &font, const std::vector<char> &chars) {
        glDisable(GL_DEPTH_TEST);
        tex_bind(font.texture);
        ViewOrtho();
        Font pen = font;
        for (char c : chars) {
            glDrawChar(pen, c);
            pen.x += pen.size;
        }
        ViewPerspective();
        glEnable(GL_DEPTH_TEST);
    }
};

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

TEST_F(FontTest, LoadingFillsTheRecordAndSizesGlyphsByTheImageWidth) {
    Font font;
    memset(&font, 0x55, sizeof font);
    text_load_font(&font, strDebugFont, 16, 16, fontPath);
    EXPECT_EQ(font.path, fontPath);
    EXPECT_EQ(font.map, strDebugFont);
    EXPECT_EQ(font.columns, 16);
    EXPECT_EQ(font.rows, 16);
    EXPECT_EQ(font.x, 0.0f);
    EXPECT_EQ(font.y, 0.0f);
    EXPECT_EQ(font.size, 16.0f); /* 256 pixels over 16 columns */
    EXPECT_EQ(font.spacing, 1.0f);
    EXPECT_EQ(font.red, 1.0f);
    EXPECT_EQ(font.green, 1.0f);
    EXPECT_EQ(font.blue, 1.0f);
    EXPECT_EQ(font.alpha, 1.0f);

    const Texture *texture = tex_array[font.texture];
    EXPECT_EQ(texture->width, 256);
    EXPECT_EQ(texture->height, 256);
    EXPECT_EQ(texture->components, 4); /* the alpha is what shows */
    EXPECT_EQ(texture->properties, TEX_LINEAR | TEX_CLAMP);
    EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
}

TEST_F(FontTest, AMissingImageStopsWithTheTextureMessage) {
    Font font;
    EXPECT_EQ(fatal_message([&] {
                  text_load_font(&font, strDebugFont, 16, 16, "/nonexistent/fonts/font.tga");
              }),
              "Error loading texture /nonexistent/fonts/font.tga: cannot read the file\n");
}

/* ---------------------------------------------------------------------------
 * Cells
 * ------------------------------------------------------------------------- */

TEST_F(FontTest, ACharacterDrawsTheCellOfItsFirstPosition) {
    /* 'a' stands at 0 and 4, 'x' at 9 and 14: the first one counts. */
    Font font = grid_font("abcdaefghxijklxm", 4, 4);
    struct Case {
        char c;
        int cell;
    } cases[] = {{'a', 0}, {'b', 1}, {'d', 3}, {'e', 5}, {'h', 8}, {'x', 9}, {'m', 15}};
    for (const Case &test : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw_chars(font, {test.c});
        Frame window = read_frame();
        /* The whole square of `size` pixels, and only it, takes the cell. */
        EXPECT_TRUE(near_colour(window.at(8, 8), cell_colour(test.cell))) << test.c;
        EXPECT_TRUE(near_colour(window.at(1, 1), cell_colour(test.cell))) << test.c;
        EXPECT_TRUE(near_colour(window.at(14, 14), cell_colour(test.cell))) << test.c;
        EXPECT_TRUE(dark_outside(window, 0, 0, 16, 16)) << test.c;
    }
}

TEST_F(FontTest, CharactersOutsideTheMapDrawNothing) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    for (char c : {'_', 'q', '\n', '\x01', '\xe9', '\0'}) {
        draw_chars(font, {c});
        EXPECT_TRUE(dark_in(read_frame(), 0, 0, GLTEST_WIDTH, GLTEST_HEIGHT)) << (int)c;
    }
}

TEST_F(FontTest, ARowIsAFullRowOfColumnsInAGridThatIsNotSquare) {
    /* 8 columns by 2 rows: position 9 is the second cell of the second row. */
    Font font = grid_font("abcdefghijklmnop", 8, 2);
    EXPECT_EQ(font.size, 16.0f);
    draw_chars(font, {'j', 'h', 'p'});
    Frame window = read_frame();
    EXPECT_TRUE(near_colour(window.at(8, 8), cell_colour(9)));
    EXPECT_TRUE(near_colour(window.at(24, 8), cell_colour(7)));
    EXPECT_TRUE(near_colour(window.at(40, 8), cell_colour(15)));
}

TEST_F(FontTest, DrawingACharacterChangesNoMatrixAndNoState) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    font.x = 100;
    font.y = 50;
    glDisable(GL_DEPTH_TEST);
    tex_bind(font.texture);
    ViewOrtho();
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    float before[16], after[16], colour[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    glDrawChar(font, 'f');
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    ViewPerspective();
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    Frame window = read_frame();
    EXPECT_TRUE(near_colour(window.at(108, 58), cell_colour(5))); /* at the pen */
    EXPECT_TRUE(dark_outside(window, 100, 50, 116, 66));
}

/* ---------------------------------------------------------------------------
 * Text
 * ------------------------------------------------------------------------- */

TEST_F(FontTest, TextAdvancesByOneCellAndLineFeedsStartAtTheLeftEdge) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    font.x = 40; /* only the first line starts there */
    glPrintf(font, "ab\ncd\n\n%c", 'e');
    Frame window = read_frame();
    struct Place {
        int x, y, cell;
    } places[] = {{40, 0, 0}, {56, 0, 1}, {0, 16, 2}, {16, 16, 3}, {0, 48, 4}};
    for (const Place &p : places)
        EXPECT_TRUE(near_colour(window.at(p.x + 8, p.y + 8), cell_colour(p.cell)))
            << p.x << ", " << p.y;
    EXPECT_TRUE(dark_in(window, 0, 0, 40, 16));
    EXPECT_TRUE(dark_in(window, 32, 16, GLTEST_WIDTH, 48));
    EXPECT_TRUE(dark_in(window, 16, 48, GLTEST_WIDTH, GLTEST_HEIGHT));
}

TEST_F(FontTest, LineFeedsStartAtTheLeftEdgeWhateverTheSpacing) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    font.spacing = 1.5f;
    glPrintf(font, "ab\nc");
    Frame window = read_frame();
    EXPECT_TRUE(near_colour(window.at(32, 8), cell_colour(1))); /* b one and a half cells on */
    EXPECT_TRUE(dark_in(window, 16, 0, 24, 16));
    EXPECT_TRUE(near_colour(window.at(1, 24), cell_colour(2)));
    EXPECT_TRUE(near_colour(window.at(14, 24), cell_colour(2)));
    EXPECT_TRUE(dark_in(window, 16, 16, GLTEST_WIDTH, GLTEST_HEIGHT));
}

TEST_F(FontTest, UnderscoreLeavesOneBlankCellWithTheDebugFont) {
    load_debug_font();
    glPrintf(debugFont, "a_b");
    Frame text = read_frame();
    EXPECT_FALSE(dark_in(text, 0, 0, 16, 16));  /* a */
    EXPECT_TRUE(dark_in(text, 16, 0, 32, 16));  /* the gap */
    EXPECT_FALSE(dark_in(text, 32, 0, 48, 16)); /* b */
    EXPECT_TRUE(dark_outside(text, 0, 0, 48, 16));

    /* Texel for pixel, each glyph is its cell of the image: white with the
     * cell's alpha, added onto black. 'a' is cell 65 (column 1, row 4), 'b'
     * cell 66, counted from the top-left corner. */
    SDL_Surface *image = IMG_Load(fontPath);
    ASSERT_NE(image, nullptr);
    SDL_Surface *rgba =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    SDL_Surface *pixels = SDL_ConvertSurface(image, rgba->format, SDL_SWSURFACE);
    ASSERT_NE(pixels, nullptr);
    auto alpha = [&](int x, int y) {
        return (int)((const unsigned char *)pixels->pixels)[y * pixels->pitch + x * 4 + 3];
    };
    int mismatches = 0, lit = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int a = alpha(16 + x, 64 + y), b = alpha(32 + x, 64 + y);
            mismatches += abs(text.at(x, y).g - a) > 2;
            mismatches += abs(text.at(32 + x, y).g - b) > 2;
            lit += a > 128;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(lit, 10);
    SDL_FreeSurface(pixels);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(image);
}

TEST_F(FontTest, ALongTextIsCutAt255Characters) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    font.size = 4;
    std::string text;
    for (int line = 0; line < 30; line++)
        text += "aaaaaaaaa\n"; /* ten characters a line */
    glPrintf(font, "%s", text.c_str());
    Frame window = read_frame();
    /* 255 characters: 25 whole lines, then five of the 26th. */
    EXPECT_TRUE(near_colour(window.at(2, 24 * 4 + 2), cell_colour(0)));
    EXPECT_TRUE(near_colour(window.at(34, 24 * 4 + 2), cell_colour(0)));
    EXPECT_TRUE(near_colour(window.at(18, 25 * 4 + 2), cell_colour(0)));
    EXPECT_TRUE(dark_in(window, 21, 25 * 4, GLTEST_WIDTH, GLTEST_HEIGHT));
    EXPECT_TRUE(dark_in(window, 0, 26 * 4, GLTEST_WIDTH, GLTEST_HEIGHT));
}

TEST_F(FontTest, AnAbsentFormatDrawsNothingAndChangesNothing) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    const char *none = nullptr;
    glPrintf(font, none);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_TRUE(dark_in(read_frame(), 0, 0, GLTEST_WIDTH, GLTEST_HEIGHT));
}

TEST_F(FontTest, TextIsAddedWeightedByItsAlpha) {
    /* A cell of grey 128 with alpha 128 over grey 64: 64 + 128 x 0.5. */
    std::string path = "/tmp/overlay_test_alpha_" + std::to_string(getpid()) + ".tga";
    tga_write(path, 16, 16, std::vector<Rgb>(16 * 16, Rgb{128, 128, 128, 128}),
              TGA_ALPHA | TGA_TOP_FIRST);
    Font font;
    text_load_font(&font, "a", 1, 1, path.c_str());
    unlink(path.c_str());

    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPrintf(font, "a");
    Frame window = read_frame();
    EXPECT_TRUE(near_colour(window.at(8, 8), {128, 128, 128}));
    EXPECT_TRUE(near_colour(window.at(24, 8), {64, 64, 64}));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
}

TEST_F(FontTest, TextLeavesTheProjectionCurrentAndBothMatricesAsTheyWere) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.25f, 0.0f);
    float projection[16], modelview[16], after[16];
    GLint depths[2], depthsAfter[2];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depths[0]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depths[1]);

    glPrintf(font, "ab\nc");

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(memcmp(projection, after, sizeof after), 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(memcmp(modelview, after, sizeof after), 0);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthsAfter[0]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthsAfter[1]);
    EXPECT_EQ(depthsAfter[0], depths[0]);
    EXPECT_EQ(depthsAfter[1], depths[1]);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FontTest, TextShowsOverAnyDepthAndLeavesTheDepthTestAsItWas) {
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    for (bool depthTest : {true, false}) {
        /* Depths nearer than the text's everywhere, as a 3D scene can leave
         * them under the picture. */
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glPrintf(font, "a");
        EXPECT_TRUE(near_colour(read_frame().at(8, 8), cell_colour(0))) << depthTest;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depthTest ? GL_TRUE : GL_FALSE);
    }
}

TEST_F(FontTest, TheWindowSizedProjectionIsStretchedOverThePictureViewport) {
    /* The panoramic picture of a 320 x 240 window is 320 x 180, from y 30:
     * a 16-pixel glyph becomes 16 wide and 12 high, from the picture's top. */
    Font font = grid_font("abcdefghijklmnop", 4, 4);
    glViewport(0, 30, 320, 180);
    glPrintf(font, "a");
    Frame window = read_frame();
    EXPECT_TRUE(near_colour(window.at(8, 36), cell_colour(0)));
    EXPECT_TRUE(dark_outside(window, 0, 30, 16, 42));
    EXPECT_FALSE(dark_in(window, 0, 41, 16, 42));
}

/* ---------------------------------------------------------------------------
 * Overlays
 * ------------------------------------------------------------------------- */

int loadCalls, channelCalls;
float fake_load(void) {
    loadCalls++;
    return 1.5f;
}
int fake_channels(void) {
    channelCalls++;
    return 1;
}

class OverlayTest : public FontTest {
  protected:
    void SetUp() override {
        FontTest::SetUp();
        load_debug_font();
        savedLoad = overlay_soundLoad;
        savedChannels = overlay_soundChannels;
        overlay_soundLoad = fake_load;
        overlay_soundChannels = fake_channels;
        loadCalls = channelCalls = 0;
        demoSystem.sound = 0;
        demoSystem.fpsRate = 60.2f;
        demoSystem.frameCount = 1234;
        demoSystem.runTime = 20.6f;
        demoSystem.demo_end = 95.0f;
        demoSystem.camera = NULL;
    }
    void TearDown() override {
        overlay_soundLoad = savedLoad;
        overlay_soundChannels = savedChannels;
        demoSystem.camera = NULL;
    }
    /* The picture of `draw`, beside the picture of `text` written with the
     * debug font. */
    void expect_draws(const std::function<void()> &draw, const char *text) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        Frame drawn = read_frame();
        glClear(GL_COLOR_BUFFER_BIT);
        glPrintf(debugFont, "%s", text);
        Frame expected = read_frame();
        EXPECT_TRUE(drawn.rgb == expected.rgb) << text;
        EXPECT_FALSE(dark_in(drawn, 0, 0, 16, 16));
    }
    float (*savedLoad)(void);
    int (*savedChannels)(void);
};

TEST_F(OverlayTest, FrameRateOverlayWritesTheRateAloneWithoutAskingTheSoundLayer) {
    expect_draws(drawFps, "fps 60");
    EXPECT_EQ(loadCalls, 0);
    EXPECT_EQ(channelCalls, 0);
}

TEST_F(OverlayTest, TimingOverlayAsksTheSoundLayerEvenWithSoundOff) {
    expect_draws(drawTiming, "fps 60\nframe 1234 second 20.6/95.0\nsound 1.5% channels 1");
    EXPECT_EQ(loadCalls, 1);
    EXPECT_EQ(channelCalls, 1);
    Frame window = read_frame();
    EXPECT_TRUE(dark_in(window, 0, 48, GLTEST_WIDTH, GLTEST_HEIGHT)); /* three lines */
}

TEST_F(OverlayTest, TimingOverlayWithTheSoundLayerStoppedReadsZero) {
    overlay_soundLoad = savedLoad;
    overlay_soundChannels = savedChannels;
    demoSystem.demo_end = 0.0f;
    expect_draws(drawTiming, "fps 60\nframe 1234 second 20.6/0.0\nsound 0.0% channels 0");
}

TEST_F(OverlayTest, TimingOverlayWithACameraAddsTheCameraBlock) {
    Camera camera = {};
    camera.location = {1.25f, -20.5f, 300.0f};
    camera.target = {0.0f, 4.5f, -7.75f};
    demoSystem.camera = &camera;
    expect_draws(drawTiming, "fps 60\nframe 1234 second 20.6/95.0\nsound 1.5% channels 1\n\n"
                             "camera position\nloc x:   1.2 tgt x: 0.0\nloc y: -20.5 tgt y: 4.5\n"
                             "loc z: 300.0 tgt z: -7.8\n");
    Frame window = read_frame();
    EXPECT_FALSE(dark_in(window, 0, 112, GLTEST_WIDTH, 128)); /* the eighth line */
    EXPECT_TRUE(dark_in(window, 0, 48, GLTEST_WIDTH, 64));    /* the fourth, empty */
    EXPECT_TRUE(dark_in(window, 0, 128, GLTEST_WIDTH, GLTEST_HEIGHT));
}

/* ---------------------------------------------------------------------------
 * Fault band
 * ------------------------------------------------------------------------- */

/* The picture under the band, and what three quarters of black leave of it. */
const Rgb picture = {200, 120, 40};
const Rgb underBand = {50, 30, 10};

const char *const faults[] = {
    "data/script.txt:12: Script: unknown section 'genMacroBx'; did you mean 'genMacroBox'?",
    "data/script.txt:14: Script: missing end time",
    "data/script.txt:20: Texture: error loading 'data/img.bmq'",
    "data/script.txt:31: Script: 'layer' takes a whole number",
    "data/script.txt:40: Script: unknown key 'fadeIn'",
};

std::vector<std::string> fault_lines(int count) {
    std::vector<std::string> lines;
    for (int k = 0; k < count; k++)
        lines.push_back(faults[k % 5]);
    return lines;
}

void paint_picture() {
    glClearColor(picture.r / 255.0f, picture.g / 255.0f, picture.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

/* The rows from the top that the band darkens, read at the right edge, which
 * text never reaches. */
int band_height(const Frame &frame) {
    int y = 0;
    while (y < GLTEST_HEIGHT && near_colour(frame.at(GLTEST_WIDTH - 1, y), underBand))
        y++;
    return y;
}

/* True when every pixel of the rows y0 <= y < y1 is `colour`, but for
 * `inset` columns at either side. */
bool rows_are(const Frame &frame, int y0, int y1, const Rgb &colour, int inset = 0) {
    for (int y = y0; y < y1; y++)
        for (int x = inset; x < GLTEST_WIDTH - inset; x++)
            if (!near_colour(frame.at(x, y), colour))
                return false;
    return true;
}

/* True when some pixel of the rectangle is brighter than the band: text. */
bool text_in(const Frame &frame, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (frame.at(x, y).r > underBand.r + 60)
                return true;
    return false;
}

Frame band_over_picture(const std::vector<std::string> &lines) {
    paint_picture();
    overlay_setFaults(lines);
    drawFaults();
    return read_frame();
}

class FaultBandTest : public FontTest {
  protected:
    void SetUp() override {
        FontTest::SetUp();
        load_debug_font();
    }
    void TearDown() override {
        overlay_clearFaults();
    }
};

TEST_F(FaultBandTest, TheBandDarkensTheTopRowsWithALineOfTextPerFault) {
    /* Lines of 16 pixels and a margin of 4 above and below; a third of the
     * window's 240 rows holds four lines, whatever the count. */
    struct Case {
        int lines, height, textLines;
    } cases[] = {{1, 24, 1}, {3, 56, 3}, {4, 72, 4}, {40, 72, 4}};
    for (const Case &test : cases) {
        Frame frame = band_over_picture(fault_lines(test.lines));
        EXPECT_TRUE(overlay_faultsShown());
        EXPECT_EQ(band_height(frame), test.height) << test.lines;
        EXPECT_LE(band_height(frame), GLTEST_HEIGHT / 3);
        EXPECT_TRUE(rows_are(frame, test.height, GLTEST_HEIGHT, picture)) << test.lines;
        for (int k = 0; k < test.textLines; k++)
            EXPECT_TRUE(text_in(frame, 0, 4 + 16 * k, GLTEST_WIDTH, 20 + 16 * k))
                << test.lines << " line " << k;
    }
}

TEST_F(FaultBandTest, WhatDoesNotFitIsCountedAndLinesStopAtTheWindowEdge) {
    /* Each case draws the same band as lines that need no cutting. Whole
     * glyphs after the left margin: (320 - 4) / 16 = 19. */
    std::string longLine(60, 'x');
    struct Case {
        std::vector<std::string> given, drawn;
    } cases[] = {
        {fault_lines(10), {faults[0], faults[1], faults[2], "... and 7 more"}},
        {fault_lines(5), {faults[0], faults[1], faults[2], "... and 2 more"}},
        {{longLine}, {longLine.substr(0, 19)}},
        {{"data/a.txt:1: one\nsecond"}, {"data/a.txt:1: one"}},
    };
    for (const Case &test : cases) {
        Frame given = band_over_picture(test.given);
        Frame drawn = band_over_picture(test.drawn);
        EXPECT_TRUE(given.rgb == drawn.rgb) << test.given[0];
    }
}

TEST_F(FaultBandTest, ClearedFaultsDrawNothing) {
    std::function<void()> clears[] = {overlay_clearFaults, [] { overlay_setFaults({}); }};
    for (const auto &clear : clears) {
        overlay_setFaults(fault_lines(3));
        clear();
        EXPECT_FALSE(overlay_faultsShown());
        paint_picture();
        drawFaults();
        EXPECT_TRUE(rows_are(read_frame(), 0, GLTEST_HEIGHT, picture));
    }
}

TEST_F(FaultBandTest, WithoutTheDebugFontTheBandIsDrawnEmpty) {
    Font loaded = debugFont;
    Font badTexture = debugFont;
    badTexture.texture = -1;
    for (const Font &font : {badTexture, Font{}}) {
        debugFont = font;
        Frame frame = band_over_picture(fault_lines(2));
        debugFont = loaded;
        EXPECT_EQ(band_height(frame), 2 * 16 + 8);
        EXPECT_TRUE(rows_are(frame, 0, 40, underBand));
        EXPECT_TRUE(rows_are(frame, 40, GLTEST_HEIGHT, picture));
    }
}

TEST_F(FaultBandTest, TheStateIsLeftAsFound) {
    overlay_setFaults(fault_lines(2));
    RenderState found;
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    drawFaults();
    expect_render_state(found);
    expect_blend_function(GL_ONE, GL_ZERO);
    expect_current_colour(0.25f, 0.5f, 0.75f, 1.0f);

    /* Each flag the band changes, the other way round. */
    for (GLenum flag : {GL_BLEND, GL_DEPTH_TEST, GL_TEXTURE_2D}) {
        GLboolean was = glIsEnabled(flag);
        was ? glDisable(flag) : glEnable(flag);
        drawFaults();
        EXPECT_EQ(glIsEnabled(flag), !was) << flag;
        was ? glEnable(flag) : glDisable(flag);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FaultBandTest, PlayedAndPausedFramesShowTheBandOverThePicture) {
    /* The picture is letterboxed (16:9 in the 4:3 window) and the band, like
     * the other overlays, lies across its top, scaled with it: 24 rows
     * become 18. The picture's outermost pixels fade into the frame
     * texture's border: they are left out. */
    int top = (GLTEST_HEIGHT - gldrv_viewPortHeight()) / 2, bottom = GLTEST_HEIGHT - top;
    int band = 24 * gldrv_viewPortHeight() / GLTEST_HEIGHT;
    demoSystem.fps = demoSystem.timing = demoSystem.record = 0;
    overlay_setFaults(fault_lines(1));
    std::function<void()> shows[] = {present_frame, [] {
                                         gldrv_endRender();
                                         glClear(GL_COLOR_BUFFER_BIT);
                                         present_again();
                                     }};
    for (const auto &show : shows) {
        paint_picture(); /* the render area is the window's lower-left corner */
        show();
        Frame frame = read_frame();
        EXPECT_TRUE(rows_are(frame, 0, top, {0, 0, 0}));
        EXPECT_TRUE(near_colour(frame.at(GLTEST_WIDTH - 4, top + 1), underBand));
        EXPECT_TRUE(near_colour(frame.at(GLTEST_WIDTH - 4, top + band - 1), underBand));
        EXPECT_TRUE(text_in(frame, 0, top, GLTEST_WIDTH, top + band));
        EXPECT_TRUE(rows_are(frame, top + band, bottom - 1, picture, 1));
    }
}

} // namespace

} // namespace overlay_test
