/*
 * quads_gl_test.cpp - skybox, rectangles and the pixel projection against a
 * real OpenGL context: which face is seen in each direction, the skybox's
 * missing depth, which texel row each rectangle puts on top, and the
 * matrices of viewOrtho / viewPerspective (which the font's ViewOrtho /
 * ViewPerspective are).
 */
#include "scene/quads.h"

#include "gl/font.h"
#include "gl/gldrv.h"
#include "gl/tga.h"
#include "resources/texture.h"
#include "support/frame.h"
#include "support/gl_calls.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/temp_dir.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace quads_gl_test {

namespace {

// Face k comes from prefix + kSuffixes[k] + ".tga", painted kFaceColours[k]; kDirections gives the
// face each view must show, for example face 3, "ft", for +x.
const char *const kSuffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
const Rgb kFaceColours[6] = {{220, 40, 40},  {40, 220, 40},  {40, 40, 220},
                             {220, 220, 40}, {40, 220, 220}, {220, 40, 220}};
// The clear colour, expected just outside every rectangle.
const Rgb kBlack = {0, 0, 0};

// Sixteen RGB pixels of one colour make a 4 x 4 picture; the assert requires tga_save to return 1.
void write_solid_tga(const std::string &path, const Rgb &colour) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 16; i++)
        pixels.insert(pixels.end(),
                      {(unsigned char)colour.r, (unsigned char)colour.g, (unsigned char)colour.b});
    ASSERT_EQ(tga_save(path.c_str(), pixels.data(), 4, 4, 0), 1);
}

/* Every corner and the centre of the window show `colour`. The view of 40
 * degrees stays well inside one face, away from its clamped edges. */
::testing::AssertionResult window_is(const Frame &frame, const Rgb &colour) {
    // Each point sits two pixels in from a corner (W - 3 is two from the last column, W - 1), plus
    // the centre.
    const int points[5][2] = {{2, 2},
                              {GLTEST_WIDTH - 3, 2},
                              {GLTEST_WIDTH / 2, GLTEST_HEIGHT / 2},
                              {2, GLTEST_HEIGHT - 3},
                              {GLTEST_WIDTH - 3, GLTEST_HEIGHT - 3}};
    for (const auto &p : points) {
        ::testing::AssertionResult near = near_colour(frame.at(p[0], p[1]), colour);
        // Stops at the first miss and names the pixel that failed.
        if (!near)
            return near << " at (" << p[0] << ", " << p[1] << ")";
    }
    return ::testing::AssertionSuccess();
}

class SkyboxTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Black and depth 1.0: the depth check reads 1.0 at the centre only if the skybox wrote no
        // depth.
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
    }
    /* A six-file skybox whose faces are the solid kFaceColours. */
    Skybox *six_faces() {
        std::string prefix = dir_.file("sky_");
        for (int k = 0; k < 6; k++)
            write_solid_tga(prefix + kSuffixes[k] + ".tga", kFaceColours[k]);
        // The six files share the prefix; upload sends them to GL before any render.
        Skybox *skybox = skybox_make(prefix.c_str(), 2, 1);
        skybox_upload(skybox);
        return skybox;
    }
    /* Looks from `eye` along `dir` and draws the skybox around the eye. */
    void look(Skybox *skybox, Vector eye, Vector dir, Vector up) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Near 0.1 and far 100 keep the square drawn at 50 units inside the clip range.
        gluPerspective(40.0, (double)GLTEST_WIDTH / GLTEST_HEIGHT, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye.x, eye.y, eye.z, eye.x + dir.x, eye.y + dir.y, eye.z + dir.z, up.x, up.y,
                  up.z);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Only the location is set, and the box is drawn around it, so the far eye (300, -50,
        // 1000) still sees each face from inside.
        Camera camera = {};
        camera.location = eye;
        skybox_render(skybox, &camera);
    }
    TempDir dir_;
};

struct Direction {
    const char *name;
    // up is z when looking along y, since gluLookAt needs an up vector that is not parallel to the
    // view.
    Vector dir, up;
    int face;
};
const Direction kDirections[] = {
    {"+y", {0, 1, 0}, {0, 0, 1}, 4}, {"-y", {0, -1, 0}, {0, 0, 1}, 5},
    {"+x", {1, 0, 0}, {0, 1, 0}, 3}, {"-x", {-1, 0, 0}, {0, 1, 0}, 2},
    {"+z", {0, 0, 1}, {0, 1, 0}, 0}, {"-z", {0, 0, -1}, {0, 1, 0}, 1},
};

} // namespace

/* ---------------------------------------------------------------------------
 * Skybox
 * ------------------------------------------------------------------------- */

TEST_F(SkyboxTest, EachDirectionShowsItsFaceWhereverTheEyeIs) {
    Skybox *skybox = six_faces();
    // The origin and a far point: the face seen must depend only on the direction.
    for (Vector eye : {Vector{0, 0, 0}, Vector{300, -50, 1000}}) {
        for (const Direction &d : kDirections) {
            look(skybox, eye, d.dir, d.up);
            EXPECT_TRUE(window_is(read_frame(), kFaceColours[d.face]))
                << "looking along " << d.name << " from x " << eye.x << ": want "
                << kSuffixes[d.face];
        }
    }
    skybox_free(skybox);
}

TEST_F(SkyboxTest, OnePictureOnEveryFaceBoundOnce) {
    std::string file = dir_.file("one.tga");
    write_solid_tga(file, {90, 160, 30});
    // One file for all six faces, so one texture serves the whole box.
    Skybox *skybox = skybox_make(file.c_str(), 0, 0);
    skybox_upload(skybox);
    EXPECT_NE(tex_array[skybox->face[0].texture]->id, TEX_NOT_UPLOADED);
    for (const Direction &d : kDirections) {
        // Both counters are reset before each look, so the counts below belong to one frame only.
        tex_reset_bind();
        glcalls_reset();
        look(skybox, {1, 2, 3}, d.dir, d.up);
        // One bind for six faces: the shared texture is not bound again for each face.
        EXPECT_EQ(glCalls.binds, 1) << d.name;
        EXPECT_EQ(glCalls.batches, 1) << d.name; /* all six faces in one */
        EXPECT_TRUE(window_is(read_frame(), {90, 160, 30})) << d.name;
    }
    skybox_free(skybox);
}

TEST_F(SkyboxTest, WritesNoDepthSoLaterFarObjectsCoverIt) {
    Skybox *skybox = six_faces();
    GLint stackBefore = 0, stackAfter = 0;
    float before[16], after[16];
    look(skybox, {0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // Cleared again and drawn with a zeroed camera, whose location matches the origin eye of the
    // look above, so the matrices read before must be unchanged after.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera = {};
    skybox_render(skybox, &camera);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackAfter);
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // Render must restore the modelview stack and matrix exactly and leave modelview as the
    // current mode.
    EXPECT_EQ(stackAfter, stackBefore);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Still the clear value 1.0: the box wrote no depth, even though depth writes and the depth
    // test are on afterwards.
    EXPECT_EQ(read_depth(GLTEST_WIDTH / 2, GLTEST_HEIGHT / 2), 1.0f);

    /* a square 50 units away, five times farther than the face */
    glDisable(GL_TEXTURE_2D);
    glColor3ub(250, 250, 250);
    glBegin(GL_QUADS);
    glVertex3f(-100, -100, -50);
    glVertex3f(100, -100, -50);
    glVertex3f(100, 100, -50);
    glVertex3f(-100, 100, -50);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    // At 50 units, a 40-degree view reaches about 50 x tan 20 = 18 units from centre to top, so
    // the square of half-width 100 fills the window and must hide the box everywhere.
    EXPECT_TRUE(window_is(read_frame(), {250, 250, 250}));
    skybox_free(skybox);
}

/* ---------------------------------------------------------------------------
 * Rectangles and the pixel projection
 * ------------------------------------------------------------------------- */

class RectTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // A black, cleared start, so pixels outside a rectangle read kBlack.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

const Rgb kRed = {230, 30, 30}, kBlue = {30, 30, 230};

TEST_F(RectTest, Rect3dShowsTexelRowZeroOnTopAndChangesNothingElse) {
    // Row 0 is red and row 1 blue; the quad must show red on top.
    int texture = rows_texture({kRed, kBlue});
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2, 2, -2, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    // A colour set before render and read back after: render must leave its green at 0.5.
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    Rect3d rect;
    rect3d_init(&rect, texture, 2, 1);
    rect3d_render(&rect);

    Frame frame = read_frame();
    const int W = GLTEST_WIDTH, H = GLTEST_HEIGHT;
    /* x from -1 to 1 is W/4 to 3W/4; y from 0.5 to -0.5 is 3H/8 to 5H/8:
     * samples at a quarter of the quad from each side, then just outside */
    EXPECT_TRUE(near_colour(frame.at(3 * W / 8, 3 * H / 8 + H / 16), kRed));
    EXPECT_TRUE(near_colour(frame.at(5 * W / 8, 3 * H / 8 + H / 16), kRed));
    EXPECT_TRUE(near_colour(frame.at(3 * W / 8, 5 * H / 8 - H / 16), kBlue));
    EXPECT_TRUE(near_colour(frame.at(5 * W / 8, 5 * H / 8 - H / 16), kBlue));
    EXPECT_TRUE(near_colour(frame.at(W / 4 - 3, H / 2), kBlack));
    EXPECT_TRUE(near_colour(frame.at(3 * W / 4 + 2, H / 2), kBlack));
    EXPECT_TRUE(near_colour(frame.at(W / 2, 3 * H / 8 - 3), kBlack));
    EXPECT_TRUE(near_colour(frame.at(W / 2, 5 * H / 8 + 2), kBlack));

    // Render changes nothing else: the colour stays, blending stays off, the depth test stays on
    // and the modelview stays identity.
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[1], 0.5f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[0], 1);
    EXPECT_EQ(modelview[12], 0);
}

TEST_F(RectTest, Rect2dIsCentredInTheWindowAndShowsTexelRowOneOnTop) {
    /* row 0 is the bottom of a picture copied from the frame buffer */
    int texture = rows_texture({kBlue, kRed});
    Rect2d rect;
    // Centred: (320 - 100) / 2 = 110 and (240 - 60) / 2 = 90, for the 320 x 240 window these
    // asserts imply.
    rect2d_init(&rect, texture, 100, 60);
    ASSERT_EQ(rect.x0, 110);
    ASSERT_EQ(rect.y0, 90);
    // viewOrtho pushes pixel matrices, so render takes x0 and y0 as window pixels. viewPerspective
    // pops them and leaves the projection current, hence the switch back.
    viewOrtho();
    rect2d_render(&rect);
    viewPerspective();
    glMatrixMode(GL_MODELVIEW);

    Frame frame = read_frame();
    /* the box is 110 to 210 across and 90 to 150 down */
    EXPECT_TRUE(near_colour(frame.at(135, 105), kRed));
    EXPECT_TRUE(near_colour(frame.at(185, 105), kRed));
    EXPECT_TRUE(near_colour(frame.at(135, 135), kBlue));
    EXPECT_TRUE(near_colour(frame.at(185, 135), kBlue));
    EXPECT_TRUE(near_colour(frame.at(107, 120), kBlack));
    EXPECT_TRUE(near_colour(frame.at(212, 120), kBlack));
    EXPECT_TRUE(near_colour(frame.at(160, 87), kBlack));
    EXPECT_TRUE(near_colour(frame.at(160, 152), kBlack));
}

/* viewOrtho is the font's ViewOrtho: both give the same matrices. */
TEST_F(RectTest, ViewOrthoPushesAPixelProjectionAndViewPerspectiveUndoesIt) {
    // Both pairs run the same checks, so any difference between them fails with the pair's name.
    struct Pair {
        const char *name;
        void (*ortho)(void);
        void (*perspective)(void);
    } pairs[] = {{"viewOrtho", viewOrtho, viewPerspective},
                 {"ViewOrtho", ViewOrtho, ViewPerspective}};
    for (const Pair &pair : pairs) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Translations in both matrices make the restore visible: identity would pass even if
        // nothing were popped.
        glTranslatef(1, 2, 3);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(4, 5, 6);
        float projection0[16], modelview0[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection0);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview0);

        pair.ortho();
        float projection[16], modelview[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // Column-major glOrtho(0, W, H, 0, -1, 1): pixel (0, 0) goes to (-1, 1), the top left, and
        // (W, H) goes to (1, -1); z is negated.
        const float want[16] = {
            2.0f / GLTEST_WIDTH, 0, 0, 0, 0, -2.0f / GLTEST_HEIGHT, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        for (int i = 0; i < 16; i++) {
            EXPECT_FLOAT_EQ(projection[i], want[i]) << pair.name << " " << i;
            // Indices 0, 5, 10 and 15 are the diagonal: the modelview is identity.
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << pair.name << " " << i;
        }
        GLint depth = 0, mode = 0;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        // A depth of 2 on both stacks means each was pushed once.
        EXPECT_EQ(depth, 2) << pair.name;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 2) << pair.name;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << pair.name;

        pair.perspective();
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // viewPerspective ends in projection mode, unlike viewOrtho.
        EXPECT_EQ(mode, GL_PROJECTION) << pair.name;
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // Both matrices must match their earlier values bit for bit, and both stacks must be back
        // to one entry.
        EXPECT_EQ(memcmp(projection, projection0, sizeof projection), 0) << pair.name;
        EXPECT_EQ(memcmp(modelview, modelview0, sizeof modelview), 0) << pair.name;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1) << pair.name;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1) << pair.name;
    }
}

}  // namespace quads_gl_test
