/*
 * draw3ds_test.cpp - the 3DS scene section genDraw3DS in a real window.
 *
 * Render tests hand the section a scene built in memory through a
 * hand-made Section and its private record; load tests go through the real
 * load callback with a small 3DS file. Where the model lands is read back
 * with OpenGL's feedback mode (the projection is the identity, so window
 * coordinates give the transformed positions), what it looks like from the
 * window's pixels, and the state it leaves with glIsEnabled and glGet*.
 */
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/model3ds.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "sections/sections.h"
#include "support/fatal.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/scene_builder.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace draw3ds_test {

/* The record load_genDraw3DS keeps in privateData. */
struct Draw3dsState {
    // The tests write this record into privateData for render and read it back after load, so it
    // must match the section's own record field for field.
    Scene3ds *model;
    // Index in tex_array, or -1 when there is none.
    int texture;
};

namespace {

const Rgb black = {0, 0, 0};
const Rgb red = {255, 0, 0};
const Rgb yellow = {255, 255, 0};
const Rgb blue = {0, 0, 255};
const Rgb orange = {255, 128, 0};
const Rgb cyan = {0, 255, 255};
const Rgb magenta = {255, 0, 255};
const Rgb white = {255, 255, 255};

/* A pixel of the window, in window coordinates. */
Rgb pixel(int x, int y) {
    // Reads one RGBA pixel from the back buffer, where the frame is drawn, and drops alpha.
    unsigned char p[4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// A one-colour texture of 2 × 1 texels (1D) or 2 × 2 texels (2D), three bytes each, uploaded
// before its index is returned. Every texel is the same, so filtering cannot change the colour.
int solid_texture(const Rgb &colour, bool oneD) {
    int index = tex_new(2, oneD ? 1 : 2, GL_RGB, 3);
    for (int i = 0; i < (oneD ? 2 : 4); i++) {
        tex_array[index]->data[i * 3] = (unsigned char)colour.r;
        tex_array[index]->data[i * 3 + 1] = (unsigned char)colour.g;
        tex_array[index]->data[i * 3 + 2] = (unsigned char)colour.b;
    }
    tex_properties(index, TEX_LINEAR | (oneD ? TEX_1D : 0));
    tex_upload(index);
    return index;
}

struct Textures {
    int orange, cyan, magentaRamp;
};
// Made once, on the first call from SetUp after the window exists, and kept for every later test
// in the process.
const Textures &textures() {
    static Textures made = {solid_texture(orange, false), solid_texture(cyan, false),
                            solid_texture(magenta, true)};
    return made;
}

/* What feedback mode saw: vertices of filled triangles and line count. */
struct Seen {
    // Normalised device coordinates, each in -1..1.
    std::vector<std::vector<float>> vertices; /* x, y, z in device coordinates */
    int triangles = 0;
    int lines = 0;
};

// Runs `draw` in feedback mode and parses the buffer. glRenderMode returns the number of values
// written, or a negative count on overflow of the 65536-float buffer. Only polygon vertices are
// kept. Window x and y are scaled to -1..1 by the window size, and depth 0..1 becomes z -1..1.
template <typename F> Seen feedback(F draw) {
    static std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint size = glRenderMode(GL_RENDER);
    EXPECT_GE(size, 0) << "feedback buffer overflow";
    Seen seen;
    for (GLint i = 0; i < size;) {
        GLenum token = (GLenum)buffer[i++];
        int vertices = 0;
        // A polygon token is followed by its vertex count; each polygon counts as one triangle. A
        // line token is followed by two vertices, and a pass-through token by one value. Any other
        // token carries one vertex. Each vertex is three floats in GL_3D mode.
        if (token == GL_POLYGON_TOKEN) {
            vertices = (int)buffer[i++];
            seen.triangles++;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            vertices = 2;
            seen.lines++;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i++;
            continue;
        } else {
            vertices = 1;
        }
        for (int v = 0; v < vertices; v++, i += 3)
            if (token == GL_POLYGON_TOKEN)
                seen.vertices.push_back({buffer[i] / GLTEST_WIDTH * 2 - 1,
                                         buffer[i + 1] / GLTEST_HEIGHT * 2 - 1,
                                         buffer[i + 2] * 2 - 1});
    }
    return seen;
}

/* Every expected point among the seen ones, within rounding. */
::testing::AssertionResult has_points(const Seen &seen,
                                      const std::vector<std::vector<float>> &points) {
    // Each expected point must lie within 0.002 on every axis of some seen vertex. Extra vertices
    // and their order do not matter.
    for (const std::vector<float> &want : points) {
        bool found = false;
        for (const std::vector<float> &got : seen.vertices)
            found = found || (fabsf(got[0] - want[0]) < 2e-3f && fabsf(got[1] - want[1]) < 2e-3f &&
                              fabsf(got[2] - want[2]) < 2e-3f);
        if (!found) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "no vertex at (" << want[0] << ", " << want[1] << ", " << want[2]
                    << "); seen:";
            for (const std::vector<float> &got : seen.vertices)
                failure << " (" << got[0] << ", " << got[1] << ", " << got[2] << ")";
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

/* A genDraw3DS section as the script reader would make it. */
struct Draw3ds {
    // The section's string and spline-file pointers and its privateData point into this object's
    // own members. The object must therefore not be copied or moved while the section is in use.
    Section section = {};
    Draw3dsState state = {};
    std::vector<std::string> strings;
    std::vector<std::string> splineNames;

    // The section runs from 0 to 10 s. Params 5 and 6 at 1 draw every face, and param 7 at -1
    // leaves blending as found. These calls make paramCount 8, with params 0 to 4 left at 0. The
    // style is the first string.
    Draw3ds(const char *style, Scene3ds *model, int texture = -1) {
        section.type = getSectionByName("genDraw3DS");
        section.start = 0;
        section.end = 10;
        section.duration = 10;
        state.model = model;
        state.texture = texture;
        section.privateData = &state;
        param(5, 1);
        param(6, 1);
        param(7, -1);
        // The reserve keeps push_back from reallocating, so the char pointers already stored in
        // section.strings stay valid, for up to SECTION_MAX_STRINGS strings.
        strings.reserve(SECTION_MAX_STRINGS);
        string(style);
    }
    ~Draw3ds() {
        for (int i = 0; i < section.splineCount; i++)
            motion_free(section.splines[i]);
    }
    // paramCount grows to cover the index. Any skipped entries keep their zero from
    // value-initialisation.
    void param(int index, float value) {
        section.params[index] = value;
        if (section.paramCount <= index)
            section.paramCount = index + 1;
    }
    void string(const std::string &text) {
        strings.push_back(text);
        section.strings[section.stringCount++] = &strings.back()[0];
    }
    void spline(const std::vector<std::vector<float>> &keys, float duration = 10) {
        // The same reserve keeps earlier splineFiles pointers valid; repeating it after the first
        // call changes nothing.
        splineNames.reserve(SECTION_MAX_SPLINES);
        splineNames.push_back("spline" + std::to_string(section.splineCount) + ".spl");
        section.splineFiles[section.splineCount] = &splineNames.back()[0];
        section.splineDurations[section.splineCount] = duration;
        section.splines[section.splineCount++] = kit_motion(keys, duration);
    }
    // mySection is set on every render, so several Draw3ds objects can take turns in one test.
    void render(float localTime = 0) {
        mySection = &section;
        section.localTime = localTime;
        render_genDraw3DS();
    }
};

class Draw3dsTest : public GlTest {
  protected:
    // The textures are made on the first test. Each test then starts from a black cleared frame, a
    // white current colour and LIGHT0 off.
    void SetUp() override {
        GlTest::SetUp();
        textures();
        tex_reset_bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        glDisable(GL_LIGHT0);
    }
};

/* A quad in the middle of the view at depth z, facing the viewer. */
Scene3ds *middle_quad(SceneBuilder &builder, Material3ds *material, float z = 0) {
    // A quad from (-0.6, -0.6) to (0.6, 0.6), split along a diagonal into two triangles.
    builder.quad(-0.6f, -0.6f, 0.6f, 0.6f, z, material);
    return builder.build();
}

/* The flags of the render state every section finds and leaves; the tests
 * here move the matrices themselves, so only these are compared. */
void expect_common_state(const char *what) {
    SCOPED_TRACE(what);
    expect_render_state(RenderState());
}

/* ---------------------------------------------------------------------------
 * Styles
 * ------------------------------------------------------------------------- */

TEST_F(Draw3dsTest, TheStyleWordPicksTheStyleExactly) {
    const Textures &t = textures();
    SceneBuilder builder;
    /* lit it is blue, textured it is orange */
    Scene3ds *model = middle_quad(builder, builder.material("m", 0, 0, 1, t.orange));

    struct Case {
        const char *word;
        int texture;
        Rgb inside; /* off the quad's diagonal */
        Rgb onEdge; /* on its left edge */
    };
    // The words are matched exactly and by case. "environment", "Colour", "Flat " and the empty
    // word all draw the material's orange texture. The 1D magenta ramp gives Cell its colour, and
    // Wireframe draws only yellow edges over a black inside.
    const Case cases[] = {
        {"Environment", t.cyan, cyan, cyan},
        {"Flat", -1, blue, blue},
        {"Color", -1, yellow, yellow},
        {"Cell", t.magentaRamp, magenta, magenta},
        {"Wireframe", -1, black, yellow},
        {"environment", t.cyan, orange, orange},
        {"Colour", -1, orange, orange},
        {"Flat ", -1, orange, orange},
        {"", -1, orange, orange},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("style '") + c.word + "'");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(1, 1, 1);
        Draw3ds draw(c.word, model, c.texture);
        // Params 2 to 4 are a colour, here (1, 1, 0), which Color fills with and Wireframe draws
        // lines in.
        draw.param(0, 4); /* line width */
        draw.param(2, 1); /* yellow */
        draw.param(3, 1);
        draw.param(4, 0);
        draw.render();
        EXPECT_TRUE(near_colour(pixel_at(0.3f, -0.3f), c.inside));
        EXPECT_TRUE(near_colour(pixel(64, 120), c.onEdge)); /* x = -0.6 */
        expect_common_state(c.word);
    }
}

// A translated modelview is loaded before each style, so the test can tell whether the section
// restores the exact matrix and stack depth it found. Outlines, additive blending and a spline are
// switched on to reach each style's most involved path.
TEST_F(Draw3dsTest, EveryStyleRestoresTheCommonStateWithItsSwitchOn) {
    const Textures &t = textures();
    SceneBuilder builder;
    Scene3ds *model = middle_quad(builder, builder.material("m", 0, 0, 1, t.orange));
    const struct {
        const char *word;
        int texture;
    } styles[] = {{"Environment", t.cyan}, {"Flat", -1},      {"Color", -1},
                  {"Cell", t.magentaRamp}, {"Wireframe", -1}, {"Mixed", -1}};

    for (const auto &style : styles) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.1f, 0.2f, 0.3f);
        GLfloat before[16], after[16];
        GLint depthBefore = 0, depthAfter = 0;
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

        Draw3ds draw(style.word, model, style.texture);
        draw.param(0, 4);
        draw.param(1, 1);
        draw.param(7, 2); /* additive */
        draw.param(8, 2);
        // One 9-channel key: scale 2, 2, 2, rotation 10, 20, 30, translation 0.1, 0.1, 0.1, in the
        // channel order the spline test below relies on.
        draw.spline({{2, 2, 2, 10, 20, 30, 0.1f, 0.1f, 0.1f}});
        draw.render();

        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depthBefore) << style.word;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(after[i], before[i]) << style.word << " element " << i;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        expect_common_state(style.word);
        if (strcmp(style.word, "Cell") == 0) {
            EXPECT_EQ(tex_current, TEX_NOT_UPLOADED); /* the bind cache was reset */
            EXPECT_EQ(env_mode, -1);
        }
    }
}

// Params 2 to 4 at 1 make the outline white. Pixels 63 to 65 straddle the quad's left edge at
// window x 64. Without the outline, x 63 shows the black background and 64 and 65 the magenta
// fill.
TEST_F(Draw3dsTest, CellDrawsItsOutlineOnlyWhenSwitchedOn) {
    const Textures &t = textures();
    SceneBuilder builder;
    Scene3ds *model = middle_quad(builder, builder.material("m", 0, 0, 1));
    for (int outline : {0, 1}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Draw3ds draw("Cell", model, t.magentaRamp);
        draw.param(0, 4);
        draw.param(1, (float)outline);
        draw.param(2, 1);
        draw.param(3, 1);
        draw.param(4, 1);
        draw.render();
        SCOPED_TRACE(outline);
        EXPECT_TRUE(near_colour(pixel_at(0.3f, -0.3f), magenta));
        /* four pixels wide about the left edge at window x 64 */
        for (int x : {63, 64, 65})
            EXPECT_TRUE(near_colour(pixel(x, 120), outline  ? white
                                                   : x < 64 ? black
                                                            : magenta))
                << x;
        expect_common_state("Cell");
    }
}

// Turned 180 degrees about y, the quad faces away. With culling on (param 1), its edges vanish and
// the edge pixel stays black. The point (0.3, 0.1) lies on neither diagonal, so no line crosses it
// in either case.
TEST_F(Draw3dsTest, WireframeCullsBackFacesOnlyWhenSwitchedOn) {
    SceneBuilder builder;
    Scene3ds *model = middle_quad(builder, builder.material("m", 0, 0, 1));
    for (int cull : {0, 1}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(180, 0, 1, 0); /* the quad turns its back */
        Draw3ds draw("Wireframe", model);
        draw.param(0, 3);
        draw.param(1, (float)cull);
        draw.param(2, 1);
        draw.param(3, 1);
        draw.render();
        glLoadIdentity();
        SCOPED_TRACE(cull);
        EXPECT_TRUE(near_colour(pixel(64, 120), cull ? black : yellow));
        EXPECT_TRUE(near_colour(pixel_at(0.3f, 0.1f), black)); /* off both diagonals */
        expect_common_state("Wireframe");
    }
}

// With the identity projection, z -0.5 lies in front of z 0.5. The red occluder is drawn first and
// the yellow quad behind it. Yellow shows only when param 1 is exactly 1, not 0.999 or 2.
TEST_F(Draw3dsTest, ColorDrawsOverNearerGeometryOnlyWhenSwitchedOn) {
    SceneBuilder nearer;
    Scene3ds *occluder = middle_quad(nearer, nullptr, -0.5f);
    SceneBuilder farther;
    Scene3ds *model = middle_quad(farther, nullptr, 0.5f);
    for (float over : {0.0f, 1.0f, 2.0f, 0.999f}) { /* on when exactly 1 */
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Draw3ds front("Color", occluder);
        front.param(2, 1); /* red */
        front.render();
        Draw3ds draw("Color", model);
        draw.param(1, over);
        draw.param(2, 1); /* yellow */
        draw.param(3, 1);
        draw.render();
        EXPECT_TRUE(near_colour(pixel_at(0.3f, -0.3f), over == 1 ? yellow : red)) << over;
        expect_common_state("Color");
    }
}

TEST_F(Draw3dsTest, FlatLightsTheMaterialsByFaceNormals) {
    SceneBuilder builder;
    /* a quad tilted 60 degrees from the light: half of the diffuse colour */
    int a = builder.vertex(-0.3f, -0.5f, -0.5196152f);
    builder.vertex(0.3f, -0.5f, 0.5196152f);
    builder.vertex(0.3f, 0.5f, 0.5196152f);
    builder.vertex(-0.3f, 0.5f, -0.5196152f);
    // The edge from x -0.3 to 0.3 rises 1.0392 in z, a length of 1.2. The face normal's z part is
    // 0.6 / 1.2 = 0.5, so white lit at half gives 255 × 0.5, rounded to 128.
    Material3ds *white = builder.material("white", 1, 1, 1);
    builder.face(a, a + 1, a + 2, white);
    builder.face(a, a + 2, a + 3, white);
    Draw3ds draw("Flat", builder.build());
    draw.render();
    EXPECT_TRUE(near_colour(pixel_at(0.1f, -0.2f), {128, 128, 128}));
    expect_common_state("Flat");
}

/* ---------------------------------------------------------------------------
 * Transform splines
 * ------------------------------------------------------------------------- */

TEST_F(Draw3dsTest, SplinesScaleRotateAndTranslateInOrder) {
    SceneBuilder builder;
    int a = builder.vertex(0.1f, 0, 0);
    builder.vertex(0.3f, 0, 0);
    builder.vertex(0.1f, 0.2f, 0.4f);
    builder.face(a, a + 1, a + 2, nullptr);
    Scene3ds *model = builder.build();

    typedef std::vector<float> Key;
    struct Case {
        const char *name;
        std::vector<Key> splines; /* one key each */
        std::vector<std::vector<float>> points;
    };
    const Case cases[] = {
        {"no spline", {}, {{0.1f, 0, 0}, {0.3f, 0, 0}, {0.1f, 0.2f, 0.4f}}},
        {"about z",
         {{1, 1, 1, 0, 0, 90, 0, 0, 0}},
         {{0, 0.1f, 0}, {0, 0.3f, 0}, {-0.2f, 0.1f, 0.4f}}},
        /* moved by 0.2 along x, turned about y then about x, halved:
         * (x, y, z) -> (z, x + 0.2, y) / 2 */
        {"all channels",
         {{0.5f, 0.5f, 0.5f, 90, 90, 0, 0.2f, 0, 0}},
         {{0, 0.15f, 0}, {0, 0.25f, 0}, {0.2f, 0.15f, 0.1f}}},
        /* the second spline inside the first: halved, then moved */
        {"two splines",
         {{1, 1, 1, 0, 0, 0, 0.2f, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0}},
         {{0.25f, 0, 0}, {0.35f, 0, 0}, {0.25f, 0.1f, 0.2f}}},
    };
    for (const Case &c : cases) {
        Draw3ds draw("Color", model);
        for (const Key &key : c.splines)
            draw.spline({key});
        Seen seen = feedback([&] { draw.render(); });
        EXPECT_EQ(seen.triangles, 1) << c.name;
        EXPECT_TRUE(has_points(seen, c.points)) << c.name;
    }

    /* the model in the modelview it finds */
    glTranslatef(0, -0.5f, 0);
    Draw3ds draw("Color", model);
    Seen seen = feedback([&] { draw.render(); });
    EXPECT_TRUE(has_points(seen, {{0.1f, -0.5f, 0}, {0.3f, -0.5f, 0}, {0.1f, -0.3f, 0.4f}}));
}

TEST_F(Draw3dsTest, SplinesAreEvaluatedAtTheLocalTime) {
    SceneBuilder builder;
    int a = builder.vertex(0, 0, 0);
    builder.vertex(0.1f, 0, 0);
    builder.vertex(0, 0.1f, 0);
    builder.face(a, a + 1, a + 2, nullptr);
    Draw3ds draw("Color", builder.build());
    /* two keys: a straight line from x = 0 to x = 0.4 over 4 seconds */
    draw.spline({{1, 1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0.4f, 0, 0}}, 4);
    // At 1 s of 4, the translation is a quarter of 0.4, that is 0.1, so the vertices at x 0 and
    // 0.1 land at 0.1 and 0.2.
    Seen seen = feedback([&] { draw.render(1); });
    EXPECT_TRUE(has_points(seen, {{0.1f, 0, 0}, {0.2f, 0, 0}}));
    seen = feedback([&] { draw.render(9); }); /* past the last key: the last key */
    EXPECT_TRUE(has_points(seen, {{0.4f, 0, 0}, {0.5f, 0, 0}}));
}

/* ---------------------------------------------------------------------------
 * Faces over the section's life
 * ------------------------------------------------------------------------- */

TEST_F(Draw3dsTest, TheShareOfFacesFollowsTheSectionsLife) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *m = builder.material("m", 1, 1, 1);
    // Two meshes: four quads give 8 triangles and three single triangles give 3, 11 faces in all.
    // The share is applied per mesh and rounded down: a quarter gives 2 of 8 and 0.75, that is 0,
    // of 3.
    builder.mesh("eight");
    for (int i = 0; i < 4; i++)
        builder.quad(-0.9f + 0.2f * (float)i, -0.5f, -0.8f + 0.2f * (float)i, -0.4f, 0, m);
    builder.mesh("three");
    for (int i = 0; i < 3; i++) {
        int a = builder.vertex(0.2f * (float)i, 0.2f, 0);
        builder.vertex(0.2f * (float)i + 0.1f, 0.2f, 0);
        builder.vertex(0.2f * (float)i, 0.3f, 0);
        builder.face(a, a + 1, a + 2, m);
    }
    Scene3ds *model = builder.build();

    struct Case {
        const char *style;
        int texture;
        float start, end, from, to, localTime;
        int faces;
    };
    const Case cases[] = {
        /* a quarter at 2.5 s of a section from 10 to 20 s: 2 of 8, 0 of 3 */
        {"Flat", -1, 10, 20, 0, 1, 2.5f, 2},
        {"Mixed", -1, 10, 20, 0, 1, 2.5f, 2},
        {"Environment", t.cyan, 10, 20, 0, 1, 2.5f, 2},
        {"Cell", t.magentaRamp, 10, 20, 0, 1, 2.5f, 2},
        {"Wireframe", -1, 10, 20, 0, 1, 2.5f, 2},
        {"Color", -1, 10, 20, 0, 1, 2.5f, 11}, /* always everything */
        /* shrinking: 1 - 0.5 x 7.5 / 10 = 0.625: 5 of 8, 1 of 3 */
        {"Flat", -1, 10, 20, 1, 0.5f, 7.5f, 6},
        /* values beyond the life are not clamped; beyond 1 draws all */
        {"Flat", -1, 10, 20, 0, 1, 30, 11},
        /* a section of no length: 0 x 1 / 0 draws nothing, 1 / 0 all */
        {"Flat", -1, 5, 5, 0, 1, 0, 0},
        {"Flat", -1, 5, 5, 0, 1, 1, 11},
    };
    for (const Case &c : cases) {
        Draw3ds draw(c.style, model, c.texture);
        draw.section.start = c.start;
        draw.section.end = c.end;
        draw.param(5, c.from);
        draw.param(6, c.to);
        Seen seen = feedback([&] { draw.render(c.localTime); });
        // Each triangle in wireframe gives three lines, so lines divided by 3 counts its faces.
        int faces = strcmp(c.style, "Wireframe") == 0 ? seen.lines / 3 : seen.triangles;
        EXPECT_EQ(faces, c.faces) << c.style << " at " << c.localTime;
        // Param 0 is left at 0 in these cases, and the section must still raise no GL error.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.style; /* line width param 0 */
    }
}

/* ---------------------------------------------------------------------------
 * Blending
 * ------------------------------------------------------------------------- */

TEST_F(Draw3dsTest, BlendingCodesApplyAndBlendingEndsOff) {
    SceneBuilder backBuilder;
    Scene3ds *back = middle_quad(backBuilder, nullptr);
    SceneBuilder builder;
    Scene3ds *model = middle_quad(builder, nullptr);

    struct Case {
        const char *name;
        float source, destination;
        bool blendingBefore; /* on with (ONE, ONE) */
        Rgb result;
    };
    // The red under-quad is drawn first, then green over it. (2, 2) adds the two into yellow, and
    // (1, 2) leaves the red. With -1, the destination code is ignored, even 99. Blending keeps
    // whatever was found, plain green with it off and yellow with ONE, ONE on, and it is off after
    // every case.
    const Case cases[] = {
        {"additive codes", 2, 2, false, yellow},
        {"codes 1 and 2 keep the destination", 1, 2, false, red},
        {"-1 leaves blending off", -1, 0, false, {0, 255, 0}},
        {"-1 leaves blending on", -1, 99, true, yellow},
    };
    for (const Case &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Draw3ds under("Color", back);
        under.param(2, 1);
        under.render();
        if (c.blendingBefore) {
            glBlendFunc(GL_ONE, GL_ONE);
            glEnable(GL_BLEND);
        }
        Draw3ds draw("Color", model);
        draw.param(3, 1); /* green */
        draw.param(7, c.source);
        draw.param(8, c.destination);
        draw.render();
        EXPECT_TRUE(near_colour(pixel_at(0.3f, -0.3f), c.result)) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.name;
    }

    struct Bad {
        float source, destination;
        const char *message;
    };
    // 13 is rejected as a source. 8 passes as a source, so the error names the destination 0. Even
    // when render stops with a fatal error, the modelview stack depth must be as found.
    for (const Bad &b : {Bad{13, 2, "Invalid Source Blending Mode: 13"},
                         Bad{8, 0, "Invalid Destination Blending Mode: 0"}}) {
        GLint depth = 0, depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        Draw3ds bad("Color", model);
        bad.param(7, b.source);
        bad.param(8, b.destination);
        EXPECT_EQ(fatal_message([&] { bad.render(); }), b.message);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depth) << b.message;
    }
}

/* ---------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------- */

/* A scratch folder holding a one-triangle 3DS file and an image. */
struct ModelDir {
    std::string path;
    ModelDir() {
        char name[] = "/tmp/draw3ds_test.XXXXXX";
        // If mkdtemp fails, the files go straight into /tmp.
        path = std::string(mkdtemp(name) ? name : "/tmp") + "/";
        // The innermost bodies hold a count of 3 and the points (0, 0, 0), (1, 0, 0) and (0, 1,
        // 0), then a count of 1 and the face 0, 1, 2 followed by a 0 value. These are wrapped in
        // four levels of chunks.
        std::string mesh = chunk(0x4110, u16(3) + f32(0) + f32(0) + f32(0) + f32(1) + f32(0) +
                                             f32(0) + f32(0) + f32(1) + f32(0)) +
                           chunk(0x4120, u16(1) + u16(0) + u16(1) + u16(2) + u16(0));
        std::string file = chunk(
            0x4D4D, chunk(0x3D3D, chunk(0x4000, std::string("tri", 4) + chunk(0x4100, mesh))));
        write(path + "tri.3ds", file);
    }
    ~ModelDir() {
        unlink((path + "tri.3ds").c_str());
        rmdir(path.c_str());
    }
    // Little-endian: 3 becomes the bytes 03 00. u32 is two u16 values, low half first.
    static std::string u16(unsigned v) {
        return std::string{(char)(v & 0xFF), (char)(v >> 8)};
    }
    static std::string u32(unsigned v) {
        return u16(v & 0xFFFF) + u16(v >> 16);
    }
    static std::string f32(float f) {
        unsigned v;
        memcpy(&v, &f, 4);
        return u32(v);
    }
    // The length field counts the 6-byte header as well as the body, so an empty body gives 6.
    static std::string chunk(unsigned id, const std::string &body) {
        return u16(id) + u32((unsigned)body.size() + 6) + body;
    }
    static void write(const std::string &file, const std::string &bytes) {
        FILE *out = fopen(file.c_str(), "wb");
        // ASSERT in a void function ends only this function, and the test continues.
        ASSERT_TRUE(out);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
};

std::string image(const char *name) {
    return std::string(FIXTURES_DIR) + "/images/" + name;
}

TEST_F(Draw3dsTest, LoadRefusesMissingInputs) {
    struct Case {
        std::vector<std::string> strings;
        int splineChannels; /* 0: no spline */
        std::string message;
    };
    const std::string three =
        "Script: three strings are needed in genDraw3DS (style, model folder, model file)";
    // Three strings are checked first. An image is needed only for exactly "Environment" and
    // "Cell", so "cell" goes on to read the model. In the last case the folder is missing but the
    // spline error comes out, so spline channels are checked before the model is read.
    const Case cases[] = {
        {{}, 0, three},
        {{"Flat", "data/3ds/"}, 0, three},
        {{"Environment", "data/3ds/", "tri.3ds"},
         0,
         "Script: four strings are needed in genDraw3DS style 'Environment' (style, model folder, "
         "model file, image)"},
        {{"Cell", "data/3ds/", "tri.3ds"},
         0,
         "Script: four strings are needed in genDraw3DS style 'Cell' (style, model folder, model "
         "file, image)"},
        /* other words need no image: the model is read, and is missing */
        {{"cell", "no/such/", "tri.3ds"}, 0, "3DS: file 'tri.3ds' not found\n"},
        {{"Flat", "no/such/", "tri.3ds"}, 8, "Spline: 'spline0.spl' has 8 channels, 9 are needed"},
    };
    for (const Case &c : cases) {
        Section section = {};
        section.end = 1;
        std::vector<std::string> strings = c.strings;
        for (std::string &s : strings)
            section.strings[section.stringCount++] = &s[0];
        // A one-key spline with the given number of channels, all 1. Nine channels are needed.
        char splineName[] = "spline0.spl";
        if (c.splineChannels) {
            section.splineFiles[0] = splineName;
            section.splines[0] =
                kit_motion({std::vector<float>((size_t)c.splineChannels, 1.0f)}, 1);
            section.splineCount = 1;
        }
        mySection = &section;
        EXPECT_EQ(fatal_message([] { load_genDraw3DS(); }), c.message);
        motion_free(section.splines[0]);
    }
}

TEST_F(Draw3dsTest, LoadReadsTheModelAndTheStylesImage) {
    ModelDir dir;
    struct Case {
        const char *style;
        const char *image; /* nullptr: none */
        GLenum target;
        int properties;
    };
    const Case cases[] = {
        {"Environment", "rgb24.tga", GL_TEXTURE_2D, 0},
        {"Cell", "rgb24.bmp", GL_TEXTURE_1D, TEX_1D},
        {"Flat", nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        Section section = {};
        section.end = 1;
        std::vector<std::string> strings = {c.style, dir.path, "tri.3ds"};
        if (c.image)
            strings.push_back(image(c.image));
        for (std::string &s : strings)
            section.strings[section.stringCount++] = &s[0];
        // Load needs a valid 9-channel spline, so each case gets one.
        section.splineFiles[0] = (char *)"nine.spl";
        section.splines[0] = kit_motion({std::vector<float>(9, 1.0f)}, 1);
        section.splineCount = 1;
        mySection = &section;
        {
            FatalAsException hook;
            load_genDraw3DS();
        }
        Draw3dsState *state = (Draw3dsState *)section.privateData;
        ASSERT_NE(state, nullptr);
        ASSERT_NE(state->model, nullptr);
        ASSERT_EQ(state->model->meshCount, 1);
        EXPECT_EQ(state->model->meshes[0].faceCount, 1);
        // Environment gets a 2D texture and Cell a 1D texture with TEX_1D. Both are uploaded with
        // the REPLACE environment mode. Flat reads no image and keeps -1.
        if (c.image) {
            ASSERT_GE(state->texture, 0);
            const Texture *texture = tex_array[state->texture];
            EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
            EXPECT_EQ(texture->target, c.target);
            EXPECT_EQ(texture->properties, c.properties);
            EXPECT_EQ(texture->envMode, (GLenum)GL_REPLACE);
        } else {
            EXPECT_EQ(state->texture, -1);
        }
        motion_free(section.splines[0]);
        free(state); /* the model is the file cache's */
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace

}  // namespace draw3ds_test
