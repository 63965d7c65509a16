/*
 * mesh3ds_test.cpp - the seven 3DS mesh renderers against a real OpenGL
 * context.
 *
 * What a renderer sent is read back three ways: OpenGL's feedback mode
 * (which triangles, which lit colour and which texture coordinates reached
 * the rasteriser), pixels of the window, and state from glIsEnabled and
 * glGetMaterialfv. Material sends and capability switches are counted by
 * wrapping glMaterialfv, glMaterialf, glEnable and glDisable: this program's
 * definitions take the place of the GL library's for the code it links, and
 * forward to the library.
 */
#include "scene/mesh3ds.h"

#include "resources/model3ds.h"
#include "resources/texture.h"
#include "support/frame.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/scene_builder.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace mesh3ds_test {

/* ---------------------------------------------------------------------------
 * Call trace
 * ------------------------------------------------------------------------- */

namespace {

// One recorded wrapper call: the wrapper's name and one argument, so a test can count calls by
// name alone or by name and argument.
struct GlCall {
    std::string name;
    GLenum arg; /* pname for materials, cap for glEnable/glDisable */
};

// Points at the calls vector of the live Trace, and every wrapper appends through it. Trace's
// destructor resets it to null whatever it points at, so only one Trace should be alive at a time.
std::vector<GlCall> *glTrace; /* null: not tracing */

// RTLD_NEXT searches the objects loaded after this program, so the lookup finds the GL library's
// function and not the wrapper of the same name defined below.
template <typename F> F real_gl(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Called by every wrapper. Outside a Trace's lifetime the call is still forwarded, just not
// recorded.
void trace(const char *name, GLenum arg) {
    if (glTrace)
        glTrace->push_back({name, arg});
}

/* Records the wrapped calls made during its lifetime. */
struct Trace {
    std::vector<GlCall> calls;
    // Recording starts here, so GL calls the test body makes before declaring its Trace, such as
    // enabling lighting, are not counted.
    Trace() {
        glTrace = &calls;
    }
    ~Trace() {
        glTrace = nullptr;
    }
    // Each matching call adds the bool result 1. For example, count("glEnable", GL_LIGHTING)
    // counts only the lighting switches.
    int count(const std::string &name, GLenum arg) const {
        int n = 0;
        for (const GlCall &call : calls)
            n += call.name == name && call.arg == arg;
        return n;
    }
    // Matches on name only, so count("glMaterialfv") counts the ambient, diffuse and specular
    // sends together.
    int count(const std::string &name) const {
        int n = 0;
        for (const GlCall &call : calls)
            n += call.name == name;
        return n;
    }
};

} // namespace

// C linkage lets this definition stand in for the library's, as the header comment says. The
// static local resolves the real function once, on the first call, and every call is recorded
// before it is forwarded.
extern "C" void glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
    static auto real = real_gl<void (*)(GLenum, GLenum, const GLfloat *)>("glMaterialfv");
    trace("glMaterialfv", pname);
    real(face, pname, params);
}

extern "C" void glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    static auto real = real_gl<void (*)(GLenum, GLenum, GLfloat)>("glMaterialf");
    trace("glMaterialf", pname);
    real(face, pname, param);
}

extern "C" void glEnable(GLenum cap) {
    static auto real = real_gl<void (*)(GLenum)>("glEnable");
    trace("glEnable", cap);
    real(cap);
}

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto real = real_gl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    // The draw wrappers store the corner count in the arg field, so tests can compare how many
    // corners each draw call sent.
    trace("glDrawArrays", (GLenum)count);
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    static auto real = real_gl<void (*)(GLenum, GLsizei, GLenum, const void *)>("glDrawElements");
    trace("glDrawElements", (GLenum)count);
    real(mode, count, type, indices);
}

// Trace objects are locals of a test body and are gone before TearDown runs, so TearDown's own
// glDisable calls are never recorded.
extern "C" void glDisable(GLenum cap) {
    static auto real = real_gl<void (*)(GLenum)>("glDisable");
    trace("glDisable", cap);
    real(cap);
}

namespace {

/* ---------------------------------------------------------------------------
 * Feedback and pixels
 * ------------------------------------------------------------------------- */

struct FbVertex {
    // Mirrors one GL_3D_COLOR_TEXTURE vertex in RGBA mode: 3 window coordinates, 4 colour values
    // and 4 texture coordinates, 11 floats in all. One memcpy therefore fills a vertex.
    float x, y, z;      /* window coordinates */
    float r, g, b, a;   /* colour after lighting */
    float s, t, tr, tq; /* texture coordinates after generation */
};
// The vertices of one primitive, in the order feedback returned them.
typedef std::vector<FbVertex> FbPolygon;

/* Triangles that reached the rasteriser while `draw` ran. */
template <typename F> std::vector<FbPolygon> feedback(F draw) {
    // Kept between calls. A triangle takes 1 token, 1 count and 3 × 11 floats, 35 in all, so the
    // 65536 floats hold about 1870 triangles.
    static std::vector<GLfloat> buffer(1 << 16);
    const int stride = sizeof(FbVertex) / sizeof(float);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Switching back returns how many values were written, or a negative number on overflow. On
    // overflow the EXPECT fails and the loop below does not run.
    GLint size = glRenderMode(GL_RENDER);
    std::vector<FbPolygon> polygons;
    EXPECT_GE(size, 0) << "feedback buffer overflow";
    // Each record starts with a token. A polygon token is followed by its vertex count, line
    // records carry two vertices, and point and pixel records carry one. A pass-through record
    // carries one value, which is skipped. An unknown token reads no vertices.
    for (GLint i = 0; i < size;) {
        GLenum token = (GLenum)buffer[i++];
        int vertices = 0;
        if (token == GL_POLYGON_TOKEN)
            vertices = (int)buffer[i++];
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            vertices = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                 token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN)
            vertices = 1;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            i++;
            continue;
        }
        FbPolygon polygon;
        for (int v = 0; v < vertices; v++, i += stride) {
            FbVertex vertex;
            memcpy(&vertex, &buffer[i], sizeof vertex);
            polygon.push_back(vertex);
        }
        // Only polygons are returned; points and lines are parsed just to step past them.
        if (token == GL_POLYGON_TOKEN)
            polygons.push_back(polygon);
    }
    return polygons;
}

/* Normalised device x of a window x, with the fixture's full-window viewport. */
float ndc_x(float windowX) {
    // For example, a window x at a quarter of GLTEST_WIDTH gives 0.25 × 2 − 1 = −0.5.
    return windowX / GLTEST_WIDTH * 2 - 1;
}

/* A texture of the given texels, one row (1D) or one row repeated to two. */
int make_texture(const std::vector<Rgb> &texels, bool oneD = false) {
    int width = (int)texels.size();
    int height = oneD ? 1 : 2;
    int index = tex_new(width, height, GL_RGB, 3);
    unsigned char *data = tex_array[index]->data;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Row-major, three bytes per texel. Every row holds the same texels, so t never
            // changes the colour sampled.
            unsigned char *p = data + (y * width + x) * 3;
            p[0] = (unsigned char)texels[x].r;
            p[1] = (unsigned char)texels[x].g;
            p[2] = (unsigned char)texels[x].b;
        }
    // halves and ramp have four texels under linear filtering, with texel centres at s = 0.125,
    // 0.375, 0.625 and 0.875. So s = 0.25 blends two red texels and s = 0.75 blends two green
    // ones, giving pure colours where the sphere map lands.
    tex_properties(index, TEX_LINEAR | (oneD ? TEX_1D : 0));
    tex_upload(index);
    return index;
}

/* Made once for the whole program: the texture table is never emptied. */
struct Textures {
    // Indices into tex_array, as returned by make_texture.
    int red, green, halves, ramp;
};
const Textures &textures() {
    // Built on the first call, which needs a live GL context. MeshTest::SetUp makes that first
    // call right after GlTest::SetUp.
    static Textures made = {
        make_texture({{255, 0, 0}}),
        make_texture({{0, 255, 0}}),
        make_texture({{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}}),
        make_texture({{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}}, true),
    };
    return made;
}

// A renderer takes the scene and the fraction of each mesh's faces to draw.
typedef void (*Renderer)(const Scene3ds *, float);

struct NamedRenderer {
    const char *name;
    Renderer render;
};

// The face-count and empty-scene tests run every entry, and the name labels failures through
// SCOPED_TRACE.
const NamedRenderer kRenderers[] = {
    {"fast", render_fast3ds},       {"flat", render_flat3ds}, {"smooth", render_smooth3ds},
    {"texture", render_texture3ds}, {"env", render_env3ds},   {"cellshaded", render_cellshaded3ds},
    {"mixed", render_3ds},
};

/* `count` small triangles in a row from left to right, face i at x = -0.9 +
 * 0.1 i, so feedback tells which faces were drawn. */
void row_of_faces(SceneBuilder &builder, int count, float y, Material3ds *material) {
    // Each call starts a new mesh. face() uses a, a + 1 and a + 2, relying on vertex() returning
    // the next index on each call.
    builder.mesh();
    for (int i = 0; i < count; i++) {
        // For example, i = 3 gives x = −0.6, the face's left edge, which the face-count test reads
        // back from feedback.
        float x = -0.9f + 0.1f * (float)i;
        int a = builder.vertex(x, y, 0);
        builder.vertex(x + 0.05f, y, 0);
        builder.vertex(x, y + 0.05f, 0);
        builder.face(a, a + 1, a + 2, material);
    }
}

class MeshTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        textures();
        tex_reset_bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A white current colour leaves textures and the fast style's output untinted by whatever
        // colour came before.
        glColor4f(1, 1, 1, 1);
    }
    void TearDown() override {
        // Some tests leave light 0 or 1D texturing on. Switching both off here gives the next test
        // the same starting state.
        glDisable(GL_LIGHT0);
        glDisable(GL_TEXTURE_1D);
        // Any GL error the test body left behind, such as an out-of-range shininess, fails here.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
};

/* ---------------------------------------------------------------------------
 * Face counts
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, EveryStyleDrawsTheFirstShareOfEachMeshInFileOrder) {
    SceneBuilder builder;
    Material3ds *white = builder.material("white", 1, 1, 1);
    // Mesh 0 has five faces at y = 0; mesh 1 has one face at y = 0.5.
    row_of_faces(builder, 5, 0.0f, white);
    row_of_faces(builder, 1, 0.5f, white);
    const Scene3ds *scene = builder.build();

    struct Case {
        float fraction;
        int firstMesh;  /* faces of the 5-face mesh */
        int secondMesh; /* faces of the 1-face mesh */
    };
    // The expected counts are the floor of fraction × faces. So 0.5 × 5 = 2.5 gives 2, 0.5 × 1
    // gives 0, and 0.99 × 5 = 4.95 gives 4. Negative fractions and NaN draw nothing; fractions
    // above 1 and infinity draw every face.
    const Case cases[] = {
        {0.5f, 2, 0},  {1.0f, 5, 1}, {0.0f, 0, 0}, {0.2f, 1, 0},     {0.99f, 4, 0},
        {-1.0f, 0, 0}, {3.0f, 5, 1}, {NAN, 0, 0},  {INFINITY, 5, 1}, {-INFINITY, 0, 0},
    };
    for (const NamedRenderer &renderer : kRenderers)
        for (const Case &c : cases) {
            // Feedback captures the triangles without writing any pixels.
            std::vector<FbPolygon> drawn = feedback([&] { renderer.render(scene, c.fraction); });
            SCOPED_TRACE(std::string(renderer.name) + " at " + std::to_string(c.fraction));
            // An ASSERT here, because drawn[i] is indexed below and a wrong count would read past
            // the end.
            ASSERT_EQ(drawn.size(), (size_t)(c.firstMesh + c.secondMesh));
            // The first mesh's faces come first, and the i-th triangle must have its left edge at
            // face i's x. Skipping or reordering faces therefore fails.
            for (int i = 0; i < c.firstMesh; i++) { /* faces 0 .. n-1, in order */
                float left = 1e9f;
                for (const FbVertex &v : drawn[i])
                    left = fminf(left, ndc_x(v.x));
                EXPECT_NEAR(left, -0.9f + 0.1f * (float)i, 1e-3f);
            }
            // Whatever the style and fraction, lighting must be off and 2D texturing on after the
            // call.
            EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        }
}

TEST_F(MeshTest, EmptySceneAndEmptyMeshesDrawNothing) {
    SceneBuilder builder;
    // A mesh with no faces.
    builder.mesh("empty");
    const Scene3ds *scene = builder.build();
    SceneBuilder none;
    // A scene with no meshes at all.
    const Scene3ds *noMeshes = none.build();
    for (const NamedRenderer &renderer : kRenderers) {
        SCOPED_TRACE(renderer.name);
        EXPECT_TRUE(feedback([&] { renderer.render(scene, 1); }).empty());
        EXPECT_TRUE(feedback([&] { renderer.render(noMeshes, 1); }).empty());
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

/* ---------------------------------------------------------------------------
 * Materials
 * ------------------------------------------------------------------------- */

std::vector<float> material_of(GLenum face, GLenum pname) {
    // glGetMaterialfv writes four values for colours but one for GL_SHININESS. Cutting the result
    // to one value lets it compare equal to {value}.
    std::vector<float> value(4);
    glGetMaterialfv(face, pname, value.data());
    if (pname == GL_SHININESS)
        value.resize(1);
    return value;
}

TEST_F(MeshTest, MaterialsAreSentOnlyWhenTheFaceMaterialChanges) {
    SceneBuilder builder;
    Material3ds *a = builder.material("a", 1, 0, 0);
    Material3ds *b = builder.material("b", 0, 1, 0);
    /* same values as a, another record: compared by identity */
    Material3ds *twin = builder.material("twin", 1, 0, 0);

    struct Case {
        const char *name;
        std::vector<std::vector<Material3ds *>> meshes; /* face materials per mesh */
        int sends;
    };
    // Each quad() call gives two faces. Sends count changes of face material in draw order, across
    // mesh boundaries: {a,a},{a,a,a} sends once and a,b,a sends three times. Null counts as a
    // material of its own, so two meshes of null faces send once, while a, null, a sends three
    // times.
    const Case cases[] = {
        {"one material over two meshes", {{a, a}, {a, a, a}}, 1},
        {"alternating", {{a, b, a}}, 3},
        {"change at the mesh boundary", {{a, a}, {b}}, 2},
        {"equal values, other record", {{a, twin}}, 2},
        {"no material, two meshes", {{nullptr}, {nullptr, nullptr}}, 1},
        {"no material between", {{a, nullptr, a}}, 3},
    };
    for (const Case &c : cases) {
        SceneBuilder scene;
        for (const std::vector<Material3ds *> &faces : c.meshes) {
            scene.mesh();
            for (Material3ds *material : faces)
                scene.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, material);
        }
        /* quad() adds two faces per call: both take the call's material */
        for (Renderer render : {render_flat3ds, render_smooth3ds}) {
            // The Trace sits inside the loop, so each renderer's counts are taken alone.
            Trace trace;
            render(scene.build(), 1);
            SCOPED_TRACE(c.name);
            // Each send is one glMaterialf for shininess plus three glMaterialfv calls, hence 3 ×
            // sends.
            EXPECT_EQ(trace.count("glMaterialf", GL_SHININESS), c.sends);
            EXPECT_EQ(trace.count("glMaterialfv"), 3 * c.sends);
        }
    }
}

TEST_F(MeshTest, AMaterialIsSentWholeForBothSidesInOrder) {
    SceneBuilder builder;
    Material3ds *m = builder.material("m", 0.25f, 0.5f, 0.75f);
    m->ambient[0] = 0.1f;
    m->ambient[1] = 0.2f;
    m->ambient[2] = 0.3f;
    m->specular[0] = 0.4f;
    m->specular[1] = 0.6f;
    m->specular[2] = 0.8f;
    m->shininess = 0.5f;
    // One quad gives two faces of the same material, so exactly one send is expected.
    builder.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, m);
    Trace trace;
    render_flat3ds(builder.build(), 1);

    // The "glMaterial" prefix matches both material wrappers, keeping their order of calls.
    std::vector<GLenum> order;
    for (const GlCall &call : trace.calls)
        if (call.name.compare(0, 10, "glMaterial") == 0)
            order.push_back(call.arg);
    EXPECT_EQ(order, (std::vector<GLenum>{GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_SHININESS}));
    // Front and back must read back the same values, so the material reached both sides. Exact
    // equality holds because the values are sent unchanged.
    for (GLenum side : {GL_FRONT, GL_BACK}) {
        /* three-component colours go out with alpha 1 */
        EXPECT_EQ(material_of(side, GL_AMBIENT), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
        EXPECT_EQ(material_of(side, GL_DIFFUSE), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
        EXPECT_EQ(material_of(side, GL_SPECULAR), (std::vector<float>{0.4f, 0.6f, 0.8f, 1}));
        EXPECT_EQ(material_of(side, GL_SHININESS), (std::vector<float>{0.5f}));
    }
}

TEST_F(MeshTest, ShininessOutsideWhatGlTakesIsClamped) {
    // GL accepts shininess from 0 to 128 and raises GL_INVALID_VALUE outside that range. Each pair
    // is input then expected value: −3 → 0, 500 → 128, NaN → 0, 1.5 unchanged. The clean
    // glGetError shows the clamp happened before the value reached GL.
    const float cases[][2] = {{-3, 0}, {500, 128}, {NAN, 0}, {1.5f, 1.5f}};
    for (const auto &c : cases) {
        SceneBuilder builder;
        Material3ds *m = builder.material("m", 1, 1, 1);
        m->shininess = c[0];
        builder.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, m);
        render_smooth3ds(builder.build(), 1);
        EXPECT_EQ(material_of(GL_FRONT, GL_SHININESS)[0], c[1]) << c[0];
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c[0];
    }
}

TEST_F(MeshTest, FacesWithoutMaterialUseWhiteDiffuse) {
    SceneBuilder builder;
    Material3ds *red = builder.material("red", 1, 0, 0);
    builder.quad(-0.9f, -0.5f, -0.1f, 0.5f, 0, red);
    builder.quad(0.1f, -0.5f, 0.9f, 0.5f, 0, nullptr);
    const Scene3ds *scene = builder.build();
    for (Renderer render : {render_flat3ds, render_smooth3ds, render_3ds}) {
        glClear(GL_COLOR_BUFFER_BIT);
        bool mixed = render == render_3ds;
        // Flat and smooth change no capability themselves, so the test lights them. The mixed
        // style sets up its own lighting.
        if (!mixed) {
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
        }
        render(scene, 1);
        // Restores the fixture's state before the next renderer runs.
        glDisable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        EXPECT_TRUE(near_colour(pixel_at(-0.5f, 0), {255, 0, 0}));
        // The materialless quad, at x 0.1 to 0.9, must show the white diffuse under light 0.
        EXPECT_TRUE(near_colour(pixel_at(0.5f, 0), {255, 255, 255}));
        // The last face drawn has no material, so the white diffuse is what stays current.
        EXPECT_EQ(material_of(GL_FRONT, GL_DIFFUSE), (std::vector<float>{1, 1, 1, 1}));
    }
}

/* ---------------------------------------------------------------------------
 * Normals
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, FlatSendsFaceNormalsAndSmoothVertexNormals) {
    SceneBuilder builder;
    builder.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, builder.material("white", 1, 1, 1));
    Scene3ds *scene = builder.build();
    /* face normals face the light (full diffuse); vertex normals at half
     * length (half diffuse, GL_NORMALIZE being off) */
    for (int v = 0; v < 4; v++)
        scene->meshes[0].vertices[v].normal = {0, 0, 0.5f};

    // Light 0 by default shines along +z in white, so diffuse is N·L times the material's. That
    // gives 1 for a unit face normal along z and 0.5 for the half-length vertex normals.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    std::vector<FbPolygon> flat = feedback([&] { render_flat3ds(scene, 1); });
    std::vector<FbPolygon> smooth = feedback([&] { render_smooth3ds(scene, 1); });
    glDisable(GL_LIGHTING);

    // One quad gives two triangles.
    ASSERT_EQ(flat.size(), 2u);
    ASSERT_EQ(smooth.size(), 2u);
    for (int f = 0; f < 2; f++)
        for (int v = 0; v < 3; v++) {
            EXPECT_NEAR(flat[f][v].r, 1.0f, 1e-3f);
            EXPECT_NEAR(flat[f][v].a, 1.0f, 1e-3f); /* the diffuse alpha */
            EXPECT_NEAR(smooth[f][v].r, 0.5f, 1e-3f);
        }
}

/* Eye space: vertices just in front of the eye at z = -1, normals tilted
 * 30 degrees left or right, so the sphere map puts s near 0.25 or 0.75. */
void tilted_quads(SceneBuilder &builder) {
    // Vertices 0 to 3 form the left quad (x −0.1 to −0.02) and 4 to 7 the right one (x 0.02 to
    // 0.1). tilt_normals depends on this order.
    builder.quad(-0.1f, -0.05f, -0.02f, 0.05f, -1, nullptr);
    builder.quad(0.02f, -0.05f, 0.1f, 0.05f, -1, nullptr);
}

void tilt_normals(Scene3ds *scene) {
    // Sphere map for the left normal n = (−0.5, 0, 0.866) with eye direction u ≈ (0, 0, −1): r = u
    // − 2n(n·u) = (−0.866, 0, 0.5). Then m = 2√(0.75 + 2.25) ≈ 3.464, s = r.x/m + 0.5 = 0.25 and t
    // = 0.5. The right normal mirrors this to s = 0.75.
    const float sin30 = 0.5f, cos30 = 0.8660254f;
    for (int v = 0; v < 4; v++)
        scene->meshes[0].vertices[v].normal = {-sin30, 0, cos30};
    for (int v = 4; v < 8; v++)
        scene->meshes[0].vertices[v].normal = {sin30, 0, cos30};
}

void narrow_view() {
    // A view 0.4 wide maps the left quad to NDC x −0.5 to −0.1 and the right quad to 0.1 to 0.5.
    // Eye z = −1 lies between near 0 and far 2.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.2, 0.2, -0.2, 0.2, 0, 2);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(MeshTest, EnvironmentAndCellStylesGenerateFromVertexNormals) {
    SceneBuilder builder;
    tilted_quads(builder);
    Scene3ds *scene = builder.build();
    tilt_normals(scene);
    narrow_view();

    // The current coordinate is set first, so any coordinate a style does not generate keeps t =
    // 0.7.
    glTexCoord2f(0.3f, 0.7f);
    std::vector<FbPolygon> env = feedback([&] { render_env3ds(scene, 1); });
    std::vector<FbPolygon> cell = feedback([&] { render_cellshaded3ds(scene, 1); });
    ASSERT_EQ(env.size(), 4u);
    ASSERT_EQ(cell.size(), 4u);
    // Faces 0 and 1 belong to the left quad, 2 and 3 to the right. The 0.03 tolerance covers
    // vertices that sit slightly off the view axis.
    for (int f = 0; f < 4; f++)
        for (int v = 0; v < 3; v++) {
            float s = f < 2 ? 0.25f : 0.75f;
            EXPECT_NEAR(env[f][v].s, s, 0.03f);
            EXPECT_NEAR(env[f][v].t, 0.5f, 0.03f);
            EXPECT_NEAR(cell[f][v].s, s, 0.03f);
            EXPECT_NEAR(cell[f][v].t, 0.7f, 1e-5f); /* t not generated */
        }
    // Afterwards generation is off for all four coordinates, while the S mode is left as sphere
    // map.
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        EXPECT_FALSE(glIsEnabled(gen));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
}

/* ---------------------------------------------------------------------------
 * Each style on screen
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, EachStyleColoursItsFaces) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *blue = builder.material("blue", 0, 0, 1);
    builder.quad(-0.6f, -0.6f, 0.6f, 0.6f, 0, blue);
    const Scene3ds *scene = builder.build();

    SceneBuilder envBuilder;
    tilted_quads(envBuilder);
    Scene3ds *envScene = envBuilder.build();
    tilt_normals(envScene);

    /* fast: the current colour, untextured */
    glDisable(GL_TEXTURE_2D);
    // The fast style draws in the current colour, so yellow shows.
    glColor3f(1, 1, 0);
    render_fast3ds(scene, 1);
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {255, 255, 0}));

    /* flat and smooth: the material under light 0 */
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    render_flat3ds(scene, 1);
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {0, 0, 255}));
    glClear(GL_COLOR_BUFFER_BIT);
    render_smooth3ds(scene, 1);
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {0, 0, 255}));
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);

    /* texture: a bound texture stays for a face whose material has none */
    glClear(GL_COLOR_BUFFER_BIT);
    // The material has no texture, so the renderer must leave green bound.
    tex_bind(t.green);
    render_texture3ds(scene, 1);
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {0, 255, 0}));

    /* environment and cell: left half of the map on the left quad */
    narrow_view();
    glClear(GL_COLOR_BUFFER_BIT);
    // The left quad's s ≈ 0.25 samples red and the right quad's 0.75 samples green (see
    // make_texture).
    tex_bind(t.halves);
    render_env3ds(envScene, 1);
    EXPECT_TRUE(near_colour(pixel_at(-0.3f, 0), {255, 0, 0}));
    EXPECT_TRUE(near_colour(pixel_at(0.3f, 0), {0, 255, 0}));

    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    // Cell shading generates only s, so the 1D ramp is the target sampled. 2D is turned off so the
    // 1D texture applies.
    glEnable(GL_TEXTURE_1D);
    tex_bind(t.ramp);
    render_cellshaded3ds(envScene, 1);
    EXPECT_TRUE(near_colour(pixel_at(-0.3f, 0), {255, 0, 0}));
    EXPECT_TRUE(near_colour(pixel_at(0.3f, 0), {0, 255, 0}));
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
}

/* ---------------------------------------------------------------------------
 * Textures
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, TextureStyleBindsEachMaterialTextureThroughTheCache) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *red = builder.material("red", 1, 1, 1, t.red);
    Material3ds *green = builder.material("green", 1, 1, 1, t.green);
    builder.quad(-0.9f, -0.5f, -0.4f, 0.5f, 0, red);
    builder.quad(-0.3f, -0.5f, 0.2f, 0.5f, 0, nullptr); /* keeps red */
    builder.quad(0.3f, -0.5f, 0.9f, 0.5f, 0, green);
    render_texture3ds(builder.build(), 1);
    EXPECT_TRUE(near_colour(pixel_at(-0.6f, 0), {255, 0, 0}));
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {255, 0, 0}));
    EXPECT_TRUE(near_colour(pixel_at(0.6f, 0), {0, 255, 0}));
    // Both GL's binding and the cache must end on the last texture the renderer bound.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, tex_array[t.green]->id);
    EXPECT_EQ(tex_current, tex_array[t.green]->id);

    /* A cache that believes red is bound keeps the renderer from binding
     * it, so whatever GL really has bound shows. */
    glClear(GL_COLOR_BUFFER_BIT);
    tex_bind(t.red);
    glBindTexture(GL_TEXTURE_2D, tex_array[t.green]->id);
    SceneBuilder onlyRed;
    onlyRed.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, onlyRed.material("red", 1, 1, 1, t.red));
    // The renderer compares red against tex_current, finds it equal and skips binding, so the
    // directly bound green is what shows.
    render_texture3ds(onlyRed.build(), 1);
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {0, 255, 0}));
}

TEST_F(MeshTest, CornersWithoutTextureCoordinatesGetZero) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *red = builder.material("red", 1, 1, 1, t.red);
    /* first mesh: no pairs at all; second: pairs for the first two of its
     * three vertices */
    builder.mesh("bare");
    // false: this quad gets no texture pairs.
    builder.quad(-0.9f, -0.5f, -0.1f, 0.5f, 0, red, false);
    builder.mesh("short");
    builder.vertex(0.1f, -0.5f, 0);
    builder.vertex(0.9f, -0.5f, 0);
    builder.vertex(0.5f, 0.5f, 0);
    builder.uv(0.25f, 0.5f);
    builder.uv(0.75f, 0.5f);
    builder.uv(9, 9); /* present in memory but not counted: must not be read */
    builder.face(0, 1, 2, red);
    Scene3ds *scene = builder.build();
    // Set after build, so the third pair lies outside the counted range.
    scene->meshes[1].texCoordCount = 2;

    for (Renderer render : {render_texture3ds, render_3ds}) {
        // A corner left without a pair would show this 0.6, which tells it apart from the zero
        // expected.
        glTexCoord2f(0.6f, 0.6f);
        std::vector<FbPolygon> drawn = feedback([&] { render(scene, 1); });
        // The bare mesh's two faces, then the short mesh's one.
        ASSERT_EQ(drawn.size(), 3u);
        for (int f = 0; f < 2; f++)
            for (const FbVertex &v : drawn[f]) {
                EXPECT_EQ(v.s, 0.0f);
                EXPECT_EQ(v.t, 0.0f);
            }
        /* the third face: its corners by position */
        for (const FbVertex &v : drawn[2]) {
            float x = ndc_x(v.x);
            // The short mesh's corners by NDC x: 0.1 → (0.25, 0.5), 0.9 → (0.75, 0.5), and the top
            // corner at 0.5, which has no pair, → (0, 0). The thresholds 0.3 and 0.7 tell the
            // three apart.
            float s = x < 0.3f ? 0.25f : x < 0.7f ? 0.0f : 0.75f;
            float tc = x > 0.3f && x < 0.7f ? 0.0f : 0.5f;
            EXPECT_NEAR(v.s, s, 1e-5f) << x;
            EXPECT_NEAR(v.t, tc, 1e-5f) << x;
        }
    }
}

/* ---------------------------------------------------------------------------
 * Mixed style
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, MixedStyleTexturesTexturedMaterialsAndLightsTheOthers) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *red = builder.material("red", 1, 1, 1, t.red);
    Material3ds *blue = builder.material("blue", 0, 0, 1);
    Material3ds *green = builder.material("green", 1, 1, 1, t.green);
    // Red is textured and blue is not; green follows in a second mesh.
    builder.quad(-0.9f, -0.5f, -0.4f, 0.5f, 0, red);
    builder.quad(-0.3f, -0.5f, 0.2f, 0.5f, 0, blue);
    builder.mesh("second");
    builder.quad(0.3f, -0.5f, 0.9f, 0.5f, 0, green);

    Trace trace;
    render_3ds(builder.build(), 1);
    EXPECT_TRUE(near_colour(pixel_at(-0.6f, 0), {255, 0, 0}));
    EXPECT_TRUE(near_colour(pixel_at(0, 0), {0, 0, 255}));
    EXPECT_TRUE(near_colour(pixel_at(0.6f, 0), {0, 255, 0}));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // One switch on and one off, because the blue quad is the only run of untextured faces.
    EXPECT_EQ(trace.count("glEnable", GL_LIGHTING), 1);
    EXPECT_EQ(trace.count("glDisable", GL_LIGHTING), 1);
    // Only the blue quad's material is sent; textured faces send none.
    EXPECT_EQ(trace.count("glMaterialf"), 1);
    EXPECT_EQ(tex_current, tex_array[t.green]->id);
}

TEST_F(MeshTest, MixedStyleSwitchesLightingOnlyWhenNeeded) {
    const Textures &t = textures();
    struct Case {
        const char *name;
        bool textured;
        int lightingOn, textureOff, light0On, sends;
    };
    // Material index −1 means no texture. All textured: no switching and no sends. None textured:
    // one lit run across both meshes, light 0 turned on, and two sends for the two materials.
    const Case cases[] = {
        {"all textured", true, 0, 0, 0, 0},
        {"none textured", false, 1, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SceneBuilder builder;
        Material3ds *one = builder.material("one", 1, 1, 1, c.textured ? t.red : -1);
        Material3ds *two = builder.material("two", 0, 1, 1, c.textured ? t.green : -1);
        builder.quad(-0.9f, -0.5f, -0.1f, 0.5f, 0, one);
        builder.mesh("second");
        builder.quad(0.1f, -0.5f, 0.9f, 0.5f, 0, two);
        // Light 0 is turned off before tracing, so the style's own enable is what gets counted.
        glDisable(GL_LIGHT0);

        Trace trace;
        render_3ds(builder.build(), 1);
        EXPECT_EQ(trace.count("glEnable", GL_LIGHTING), c.lightingOn);
        EXPECT_EQ(trace.count("glDisable", GL_TEXTURE_2D), c.textureOff);
        EXPECT_EQ(trace.count("glEnable", GL_LIGHT0), c.light0On);
        EXPECT_EQ(trace.count("glMaterialf"), c.sends);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        // Light 0 stays on after the none-textured case; TearDown switches it off.
        EXPECT_EQ((bool)glIsEnabled(GL_LIGHT0), c.light0On == 1);
    }
}

TEST_F(MeshTest, OtherStylesChangeNoCapability) {
    SceneBuilder builder;
    builder.quad(-0.5f, -0.5f, 0.5f, 0.5f, 0, builder.material("m", 1, 1, 1));
    const Scene3ds *scene = builder.build();
    for (Renderer render : {render_fast3ds, render_flat3ds, render_smooth3ds, render_texture3ds}) {
        Trace trace;
        render(scene, 1);
        // None of these four styles may touch any capability.
        EXPECT_EQ(trace.count("glEnable") + trace.count("glDisable"), 0);
    }
    for (Renderer render : {render_fast3ds, render_texture3ds}) {
        Trace trace;
        render(scene, 1);
        // Fast and texture send no material at all.
        EXPECT_EQ(trace.count("glMaterialf") + trace.count("glMaterialfv"), 0);
    }
}

/* ---------------------------------------------------------------------------
 * Vertex arrays
 * ------------------------------------------------------------------------- */

TEST_F(MeshTest, OneDrawCallPerStretchOfFacesBetweenStateChanges) {
    SceneBuilder builder;
    Material3ds *a = builder.material("a", 1, 0, 0);
    Material3ds *b = builder.material("b", 0, 1, 0);
    // Mesh 0 has four faces of a, mesh 1 two faces of a, mesh 2 two faces of b, at three corners
    // per face.
    row_of_faces(builder, 4, 0.0f, a);
    row_of_faces(builder, 2, 0.5f, a);
    row_of_faces(builder, 2, -0.5f, b);
    const Scene3ds *scene = builder.build();
    struct Case {
        const char *name;
        Renderer render;
        float fraction;
        bool lit;
        const char *call;
        std::vector<GLenum> corners; /* per call */
    };
    // Lit flat gives 18 = (4 + 2) × 3 in one call, then b's 2 × 3 = 6. At half, the meshes draw 2,
    // 1 and 1 faces, giving 6, 3 and 3. The glDrawElements styles issue one call per mesh: 12, 6,
    // 6.
    const Case cases[] = {
        /* face normals: a vertex per corner, whole meshes follow on in the
         * arrays: one call until b */
        {"flat", render_flat3ds, 1, true, "glDrawArrays", {18, 6}},
        /* half of each mesh: the stretches no longer touch */
        {"flat, half", render_flat3ds, 0.5f, true, "glDrawArrays", {6, 3, 3}},
        /* lit throughout, a new material at b */
        {"mixed", render_3ds, 1, false, "glDrawArrays", {18, 6}},
        /* shared vertices: one call per mesh at least */
        {"fast", render_fast3ds, 1, false, "glDrawElements", {12, 6, 6}},
        {"fast, half", render_fast3ds, 0.5f, false, "glDrawElements", {6, 3, 3}},
        {"smooth", render_smooth3ds, 1, true, "glDrawElements", {12, 6, 6}},
        /* no texture in a or b: nothing to bind */
        {"texture", render_texture3ds, 1, false, "glDrawElements", {12, 6, 6}},
        /* unlit face normals are read by nothing: the wireframe style */
        {"flat unlit", render_flat3ds, 1, false, "glDrawElements", {12, 6, 6}},
    };
    for (const Case &c : cases) {
        // Lighting is switched on before the Trace, so the enable is not counted. Flat picks its
        // path by lighting: unlit, it uses glDrawElements.
        if (c.lit)
            glEnable(GL_LIGHTING);
        Trace trace;
        c.render(scene, c.fraction);
        glDisable(GL_LIGHTING);
        std::vector<GLenum> corners;
        for (const GlCall &call : trace.calls)
            if (call.name.compare(0, 6, "glDraw") == 0) {
                EXPECT_EQ(call.name, c.call) << c.name;
                corners.push_back(call.arg);
            }
        EXPECT_EQ(corners, c.corners) << c.name;
    }
    // No client array may stay enabled after any style.
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
        EXPECT_FALSE(glIsEnabled(array));
}

/* Drawing corner by corner left the last corner's normal and texture
 * coordinate current; the arrays leave the same. */
TEST_F(MeshTest, TheLastCornersNormalAndTextureCoordinateStayCurrent) {
    const Textures &t = textures();
    SceneBuilder builder;
    Material3ds *lit = builder.material("lit", 1, 1, 1);
    Material3ds *textured = builder.material("textured", 1, 1, 1, t.red);
    builder.mesh();
    builder.vertex(0, 0, 0);
    builder.vertex(1, 0, 0);
    builder.vertex(0, 1, 0);
    builder.vertex(1, 1, 1);
    builder.uv(0.1f, 0.2f);
    builder.uv(0.3f, 0.4f);
    builder.uv(0.5f, 0.6f);
    builder.uv(0.7f, 0.8f);
    builder.face(0, 1, 2, textured); /* last corner 2 */
    builder.face(1, 3, 2, lit);      /* last corner 2 as well, tilted face */
    Scene3ds *scene = builder.build();
    scene->meshes[0].vertices[2].normal = {0.25f, 0.5f, 0.75f};
    // Face 1's normal is read from the built scene, whatever the builder computed for it.
    const Vector faceNormal = scene->meshes[0].faces[1].normal;

    struct Case {
        const char *name;
        Renderer render;
        float fraction;
        std::vector<float> normal, texCoord;
    };
    // The 9s mark state a style left untouched.
    const std::vector<float> start = {9, 9, 9}, startTc = {9, 9};
    const std::vector<float> vertexNormal = {0.25f, 0.5f, 0.75f};
    const std::vector<float> lastFace = {faceNormal.x, faceNormal.y, faceNormal.z};
    // Fast touches neither value. Flat leaves the last face's normal, and smooth and env leave
    // corner 2's vertex normal. Env generates texture coordinates, so the current one stays.
    // Texture leaves corner 2's pair. Mixed at 0.5 draws 2 × 0.5 = 1 face, the textured one, so
    // the normal stays.
    const Case cases[] = {
        {"fast", render_fast3ds, 1, start, startTc},
        {"flat", render_flat3ds, 1, lastFace, startTc},
        {"smooth", render_smooth3ds, 1, vertexNormal, startTc},
        {"texture", render_texture3ds, 1, start, {0.5f, 0.6f}},
        {"env", render_env3ds, 1, vertexNormal, startTc},
        /* mixed: the lit face's normal, the textured face's coordinate */
        {"mixed", render_3ds, 1, lastFace, {0.5f, 0.6f}},
        {"mixed, first face only", render_3ds, 0.5f, start, {0.5f, 0.6f}},
        {"flat, nothing drawn", render_flat3ds, 0, start, startTc},
    };
    for (const Case &c : cases) {
        glNormal3f(9, 9, 9);
        glTexCoord2f(9, 9);
        c.render(scene, c.fraction);
        // GL_CURRENT_TEXTURE_COORDS returns s, t, r and q; only s and t are compared.
        std::vector<float> normal(3), texCoord(4);
        glGetFloatv(GL_CURRENT_NORMAL, normal.data());
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord.data());
        texCoord.resize(2);
        EXPECT_EQ(normal, c.normal) << c.name;
        EXPECT_EQ(texCoord, c.texCoord) << c.name;
    }
}

// The same builder is built twice. The second render must see all five faces over two meshes, not
// the layout of the first build.
TEST_F(MeshTest, ASceneBuiltAgainWithMoreMeshesIsLaidOutAgain) {
    SceneBuilder builder;
    Material3ds *white = builder.material("white", 1, 1, 1);
    row_of_faces(builder, 2, 0.0f, white);
    EXPECT_EQ(feedback([&] { render_fast3ds(builder.build(), 1); }).size(), 2u);
    row_of_faces(builder, 3, 0.5f, white);
    EXPECT_EQ(feedback([&] { render_fast3ds(builder.build(), 1); }).size(), 5u);
}

} // namespace

}  // namespace mesh3ds_test
