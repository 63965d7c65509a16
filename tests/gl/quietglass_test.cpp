/*
 * quietglass_test.cpp - the quietglass scene in a real window: what the
 * preload builds and in which order, its 500 positions from myRand, the
 * spline checks at load, the random numbers a frame draws and the colour
 * and state it leaves, the camera from the spline with the free camera on
 * top, two sections on one scene, and the picture's layers read back with
 * plain textures in place of the scene's images.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "resources/texture.h"
#include "scene/random.h"
#include "sections/quietglass.h"
#include "sections/sections.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace quietglass_test {

namespace {

const std::vector<float> AT_Z2 = {0, 0, 2, 0, 0, 0, 0, 0, 0};

/* The n-th value (from 1) of myRand after the default seeds. */
uint32_t nth_rand(int n) {
    rand_seed(0, 0);
    uint32_t value = 0;
    for (int i = 0; i < n; i++)
        value = myRand();
    return value;
}

class QuietglassTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        savedDemo = demoSystem;
        demoSystem.debug = 0;
        demoSystem.frameTime = 0.1f;
    }
    void TearDown() override {
        demoSystem = savedDemo;
        gltest_resetState();
    }

    /* One frame at demo time `T`: cleared render area, test matrices. */
    RenderState frame(TestSection &section, float T, float localTime) {
        gltest_resetState();
        gldrv_initRender();
        kit_loadTestMatrices();
        demoSystem.runTime = T;
        RenderState found;
        section.render(localTime);
        return found;
    }

    DemoSystem savedDemo;
    KitStillMouse mouse;
};

/* ---------------------------------------------------------------------------
 * Preload
 * ------------------------------------------------------------------------- */

TEST_F(QuietglassTest, PreloadBuildsTheSceneInItsOrder) {
    rand_seed(0, 0);
    int first = tex_number;
    preload_quietglass();
    const QuietglassScene &q = quietglassScene;

    ASSERT_NE(q.quietglass, nullptr);
    EXPECT_EQ(q.quietglass->meshCount, 2);
    EXPECT_GT(q.quietglass->meshes[0].faceCount, 1000);

    /* Textures in load order: the model has none of its own, then the sky,
     * the flare, the sphere map, the ring, the particles' second flare. */
    EXPECT_EQ(tex_number, first + 5);
    ASSERT_NE(q.skybox, nullptr);
    EXPECT_EQ(q.skybox->multi, 0);
    for (int face = 0; face < 6; face++)
        EXPECT_EQ(q.skybox->face[face].texture, first) << "face " << face;
    struct Slot {
        int index, properties, size;
    };
    const Slot slots[] = {{first, TEX_LINEAR | TEX_CLAMP, 256},
                          {first + 1, TEX_MODULATE, 128},
                          {first + 2, TEX_MODULATE, 256},
                          {first + 3, TEX_MODULATE, 128},
                          {first + 4, 0, 128}};
    for (const Slot &slot : slots) {
        SCOPED_TRACE(::testing::Message() << "texture " << slot.index - first);
        const Texture *texture = tex_array[slot.index];
        EXPECT_EQ(texture->properties, slot.properties);
        EXPECT_EQ(texture->width, slot.size);
        EXPECT_NE(texture->id, TEX_NOT_UPLOADED);
    }
    EXPECT_EQ(q.tex_halo, first + 1);
    EXPECT_EQ(q.tex_quietglass, first + 2);
    EXPECT_EQ(q.tex_circle, first + 3);

    const Camera *cam = q.cam;
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->type, 1);
    EXPECT_EQ(cam->fov, 60.0f);
    EXPECT_EQ(cam->aspect, glDriver.aspect);
    EXPECT_EQ(cam->roll, 0.0f);
    EXPECT_EQ(cam->znear, 0.001f);
    EXPECT_EQ(cam->zfar, 100.0f);
    EXPECT_EQ(cam->location.z, 2.0f);
    EXPECT_EQ(cam->location.x, 0.0f);
    EXPECT_EQ(cam->target.z, 0.0f);
    EXPECT_EQ(cam->angle.y, 0.0f);

    ASSERT_NE(q.particles, nullptr);
    EXPECT_EQ(q.particles->count, QUIETGLASS_PARTICLES);
    EXPECT_EQ(q.particles->size, 1.0f);
    ASSERT_EQ(q.particles->textureCount, 1);
    EXPECT_EQ(q.particles->textures[0], first + 4);

    EXPECT_EQ(q.rect3d_halo.texture, q.tex_halo);
    EXPECT_EQ(q.rect3d_halo.vertex[1][0], 1.5f);
    EXPECT_EQ(q.rect3d_halo.vertex[1][1], 1.5f);
    EXPECT_EQ(q.rect3d_circle.texture, q.tex_circle);
    EXPECT_EQ(q.rect3d_circle.vertex[1][0], 1.0f);
}

TEST_F(QuietglassTest, PositionsComeFromSixDrawsEachTheSameOnEveryRun) {
    rand_seed(0, 0);
    preload_quietglass();
    std::vector<Vector> positions;
    const ParticleSystem *particles = quietglassScene.particles;
    for (int i = 0; i < particles->count; i++)
        positions.push_back(particles->pool[i].position);
    /* Exactly 3000 draws: the next one is the 3001st. */
    uint32_t next = myRand();
    EXPECT_EQ(next, nth_rand(3001));

    /* The first six draws after the default seeds are 1724332705, 3976122,
     * 3039582326, 2235629930, 576556869 and 3191977647: magnitudes 70.5,
     * 32.6 and 86.9 with the signs of the even, even and odd draws. */
    EXPECT_NEAR(positions[0].x, 70.5 * sin(1.0), 1e-4);
    EXPECT_NEAR(positions[0].y, 32.6 * sin(1.0), 1e-4);
    EXPECT_NEAR(positions[0].z, -86.9 * sin(1.0), 1e-4);

    int negative = 0;
    for (int i = 0; i < particles->count; i++) {
        const Particle &p = particles->pool[i];
        EXPECT_EQ(p.active, 1);
        EXPECT_EQ(p.textureSlot, 0);
        EXPECT_EQ(p.speed.x, 0.0f);
        EXPECT_EQ(p.acceleration.z, 0.0f);
        for (float c : {p.position.x, p.position.y, p.position.z}) {
            ASSERT_LE(fabsf(c), 84.063f) << "particle " << i;
            double steps = fabs(c) / sin(1.0) / 0.1;
            ASSERT_NEAR(steps, round(steps), 1e-3) << "a tenth's multiple of sin 1";
            negative += c < 0;
        }
    }
    EXPECT_GT(negative, 600);
    EXPECT_LT(negative, 900);

    rand_seed(0, 0);
    preload_quietglass();
    for (int i = 0; i < particles->count; i++) {
        const Vector &again = quietglassScene.particles->pool[i].position;
        ASSERT_EQ(again.x, positions[i].x);
        ASSERT_EQ(again.y, positions[i].y);
        ASSERT_EQ(again.z, positions[i].z);
    }
}

/* ---------------------------------------------------------------------------
 * Load
 * ------------------------------------------------------------------------- */

TEST_F(QuietglassTest, LoadNeedsACameraSplineOfNineChannels) {
    struct Case {
        int channels; /* 0: no spline */
        const char *message;
    };
    const Case cases[] = {
        {0, "quietglass: a camera spline is needed (9 channels: location xyz, angles xyz, target "
            "xyz)"},
        {8, "quietglass: the camera spline 'spline0.spl' has 8 channels, 9 are needed (location "
            "xyz, angles xyz, target xyz)"},
        {9, ""},
        {12, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        TestSection section("quietglass");
        if (c.channels)
            section.constant(std::vector<float>((size_t)c.channels, 1.0f));
        EXPECT_EQ(section.load(), c.message);
    }
}

/* ---------------------------------------------------------------------------
 * Render
 * ------------------------------------------------------------------------- */

TEST_F(QuietglassTest, FrameDrawsItsRandomNumbersAndLeavesTheLastClusterColour) {
    TestSection section("quietglass");
    section.constant(AT_Z2);
    ASSERT_EQ(section.load(), "");
    section.init();
    const float T = 3.7f;
    rand_seed(0, 0);
    RenderState found = frame(section, T, 1.0f);

    /* Two for the model, three for each of clusters 1 to 499. */
    uint32_t next = myRand();
    EXPECT_EQ(next, nth_rand(1500));
    double s1 = nth_rand(1497) % 100, s2 = nth_rand(1498) % 100, s3 = nth_rand(1499) % 100;
    float red = (float)(0.8 + 0.1 * sin(10.0 * T));
    float green = (float)(0.8 + 0.1 * sin(30.0 * T + 0.01 * s1));
    float blue = (float)(0.8 + 0.2 * sin(20.0 * T + 0.01 * s2));
    float alpha = (float)(0.2 + 0.1 * sin(800.0 * T + 0.01 * s3));
    expect_current_colour(red, green, blue, alpha);
    EXPECT_FLOAT_EQ(quietglassScene.alpha, alpha);

    expect_render_state(found, LEAVES_MATRICES);
    expect_blend_function(GL_SRC_ALPHA, GL_ONE);

    /* The camera's view: the perspective and the look from (0, 0, 2). */
    float want[16], got[16];
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, got);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(60.0, glDriver.aspect, 0.001, 100.0);
    glGetFloatv(GL_PROJECTION_MATRIX, want);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], want[i], 1e-6) << "projection " << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    EXPECT_FLOAT_EQ(got[14], -2.0f);
    EXPECT_FLOAT_EQ(got[0], 1.0f);
}

TEST_F(QuietglassTest, TwoSectionsFlyTheOneCameraEachByItsSplineAndTheFreeCameraOnTop) {
    TestSection first("quietglass", 0, 4), second("quietglass", 4, 8);
    first.spline({{1, 0, 3, 0, 0, 0, 0, 0, 0}, {1, 0, 3, 0, 0, 0, 0, 0, 0}});
    second.constant({0, 1, 2.5f, 0, 0, 0, 0, 0.5f, 0});
    ASSERT_EQ(first.load(), "");
    ASSERT_EQ(second.load(), "");
    Camera *cam = quietglassScene.cam;

    frame(first, 2, 2);
    EXPECT_EQ(quietglassScene.cam, cam) << "one scene, one camera";
    EXPECT_FLOAT_EQ(cam->location.x, 1.0f);
    EXPECT_FLOAT_EQ(cam->location.z, 3.0f);
    frame(second, 5, 1);
    EXPECT_FLOAT_EQ(cam->location.y, 1.0f);
    EXPECT_FLOAT_EQ(cam->location.z, 2.5f);
    EXPECT_FLOAT_EQ(cam->target.y, 0.5f);
    EXPECT_EQ(cam->angle.y, 0.0f) << "outside debug mode the mouse turns nothing";

    /* In debug mode the free camera moves the camera after the spline set
     * it: a mouse 16 pixels right of its rest turns it by -1 degree. */
    demoSystem.debug = 1;
    frame(second, 5.1f, 1.1f);
    EXPECT_FLOAT_EQ(cam->angle.y, -1.0f);
    frame(second, 5.2f, 1.2f);
    EXPECT_FLOAT_EQ(cam->angle.y, -1.0f) << "the spline sets the angles again each frame";
}

/* A texture of one colour with `bits`, large enough that a clamped one
 * fades into its black border only at the very edge. */
int solid(int r, int g, int b, int bits) {
    int index = tex_new(64, 64, GL_RGB, 3);
    for (int i = 0; i < 64 * 64; i++) {
        tex_array[index]->data[i * 3] = (unsigned char)r;
        tex_array[index]->data[i * 3 + 1] = (unsigned char)g;
        tex_array[index]->data[i * 3 + 2] = (unsigned char)b;
    }
    tex_properties(index, bits);
    tex_upload(index);
    return index;
}

TEST_F(QuietglassTest, LayersAddUpSkyGlassCentreAndHiddenClusters) {
    TestSection section("quietglass");
    section.constant(AT_Z2);
    ASSERT_EQ(section.load(), "");
    QuietglassScene saved = quietglassScene;
    std::vector<Vector> positions;
    for (int i = 0; i < saved.particles->count; i++)
        positions.push_back(saved.particles->pool[i].position);

    /* Plain colours for the pictures; every outer cluster behind the glass. */
    QuietglassScene &q = quietglassScene;
    Skybox sky = *saved.skybox;
    for (int face = 0; face < 6; face++)
        sky.face[face].texture = solid(40, 60, 80, TEX_LINEAR | TEX_CLAMP);
    q.skybox = &sky;
    q.tex_quietglass = solid(255, 255, 255, TEX_MODULATE);
    q.rect3d_halo.texture = solid(50, 50, 50, TEX_MODULATE);
    q.rect3d_circle.texture = solid(0, 0, 0, TEX_MODULATE);
    for (int i = 0; i < q.particles->count; i++)
        q.particles->pool[i].position = {0, 0, -0.2f};

    rand_seed(0, 0);
    frame(section, 0, 0); /* demo time 0: nothing turned */
    double r1 = nth_rand(1) % 100, r2 = nth_rand(2) % 100;
    int red = (int)lround(0.6 * 255);
    int green = (int)lround((0.6 + 0.01 * sin(0.01 * r1)) * 255);
    int blue = (int)lround((0.8 + 0.2 * sin(0.01 * r2)) * 255);
    /* The six centre flares: 0.7 x (0.2, 0.2, 0.4) x 50 each, over all. */
    const int cr = 42, cg = 42, cb = 84;
    const int W = GLTEST_RTT_WIDTH, H = GLTEST_RTT_HEIGHT;

    /* The middle: the glass in the sphere map's white tinted by the model
     * colour, the centre flares through it, the clusters behind it hidden
     * by its depth. */
    EXPECT_TRUE(near_colour(kit_readPixel(W / 2, H / 2),
                            {red + cr, green + cg, std::min(255, blue + cb)}, 6));
    /* Above the glass: the sky, the centre flares and the clusters. */
    Rgb top = kit_readPixel(W / 2, H - 4);
    EXPECT_GT(top.r, 40 + cr + 40);

    /* With the clusters out of reach: five fifths of the sky at the side,
     * beyond the 3 x 3 centre flares; the sky and the flares above. */
    for (int i = 0; i < q.particles->count; i++)
        q.particles->pool[i].position = {0, 0, -500};
    frame(section, 0, 0);
    EXPECT_TRUE(near_colour(kit_readPixel(2, H / 2), {40, 60, 80}, 5));
    EXPECT_TRUE(near_colour(kit_readPixel(W / 2, H - 4), {40 + cr, 60 + cg, 80 + cb}, 8));

    quietglassScene = saved;
    for (int i = 0; i < saved.particles->count; i++)
        saved.particles->pool[i].position = positions[i];
}

} // namespace

namespace {

/* The outer clusters as six draws each on turned modelview matrices, for
 * comparison with the one batch the section draws them in. */
void reference_clusters(float T) {
    const QuietglassScene &q = quietglassScene;
    const struct {
        float factor, x, y, z;
    } turns[6] = {{100, 1, 1, 1},         {100, -0.75f, 0.5f, 2},
                  {100, -2, 0.5f, 0.75f}, {-29, 0.9f, -0.23f, 0.8f},
                  {-80, -0.6f, 0.5f, 2},  {-52, -1, 3.35f, 0.5f}};
    for (int i = 1; i < QUIETGLASS_PARTICLES; i++) {
        double s1 = myRand() % 100, s2 = myRand() % 100, s3 = myRand() % 100;
        glColor4f((float)(0.8 + 0.1 * sin(10.0 * T)),
                  (float)(0.8 + 0.1 * sin(30.0 * T + 0.01 * s1)),
                  (float)(0.8 + 0.2 * sin(20.0 * T + 0.01 * s2)),
                  (float)(0.2 + 0.1 * sin(800.0 * T + 0.01 * s3)));
        const Vector &p = q.particles->pool[i].position;
        float phase = 0.01f * (float)i * T;
        glPushMatrix();
        glRotatef(-phase, 1, -0.5f, 0.75f);
        glTranslatef(p.x, p.y, p.z);
        for (const auto &turn : turns) {
            glRotatef(turn.factor * phase, turn.x, turn.y, turn.z);
            rect3d_render(&q.rect3d_halo);
        }
        glPopMatrix();
    }
}

std::vector<unsigned char> read_area() {
    std::vector<unsigned char> rgb((size_t)GLTEST_RTT_WIDTH * GLTEST_RTT_HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_RTT_WIDTH, GLTEST_RTT_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

} // namespace

TEST_F(QuietglassTest, OuterClustersInOneBatchMatchSixTurnedDrawsEach) {
    TestSection section("quietglass");
    /* From inside the cloud, where many clusters are near and large. */
    section.constant({3, 2, 6, 0, 0, 0, 20, -10, -30});
    ASSERT_EQ(section.load(), "");
    QuietglassScene saved = quietglassScene;
    QuietglassScene &q = quietglassScene;
    Skybox sky = *saved.skybox;
    for (int face = 0; face < 6; face++)
        sky.face[face].texture = solid(0, 0, 0, TEX_LINEAR | TEX_CLAMP);
    q.skybox = &sky;
    Scene3ds empty = {};
    q.quietglass = &empty;

    for (float T : {0.0f, 2.3f, 41.7f}) {
        SCOPED_TRACE(::testing::Message() << "demo time " << T);
        rand_seed(0, 0);
        frame(section, T, 0);
        std::vector<unsigned char> batched = read_area();

        rand_seed(0, 0);
        q.particles->count = 1; /* the section draws no outer cluster */
        frame(section, T, 0);
        q.particles->count = QUIETGLASS_PARTICLES;
        glEnable(GL_BLEND);
        reference_clusters(T);
        glDisable(GL_BLEND);
        std::vector<unsigned char> turned = read_area();

        /* The same flares up to rounding. The six flares of a cluster cut
         * through its bright core and write depth, so along those cuts a
         * last bit decides which flare is drawn: compare the light in
         * 16 x 16 blocks, where a misplaced cluster shows and a cut does
         * not. */
        const int W = GLTEST_RTT_WIDTH, H = GLTEST_RTT_HEIGHT, B = 16;
        int lit = 0;
        for (unsigned char value : batched)
            lit += value > 40;
        EXPECT_GT(lit, 200) << "clusters in view";
        for (int by = 0; by < H / B; by++)
            for (int bx = 0; bx < W / B; bx++) {
                long sumBatched = 0, sumTurned = 0;
                for (int y = by * B; y < (by + 1) * B; y++)
                    for (int x = bx * B * 3; x < (bx + 1) * B * 3; x++) {
                        sumBatched += batched[(size_t)y * W * 3 + x];
                        sumTurned += turned[(size_t)y * W * 3 + x];
                    }
                long allowed = std::max(sumBatched, sumTurned) / 10 + B * B * 3 * 2;
                EXPECT_LE(labs(sumBatched - sumTurned), allowed)
                    << "block " << bx << ", " << by << ": " << sumBatched << " against "
                    << sumTurned;
            }
    }
    quietglassScene = saved;
}

}  // namespace quietglass_test
