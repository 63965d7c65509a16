/*
 * rays_test.cpp - the rays' random numbers and bends without OpenGL: the
 * exact values a fixed seed gives, in the order they are drawn (magnitude,
 * then sign), how many numbers a reset and a ray take, the free and anchored
 * bends, and what load accepts and refuses.
 */
#include "scene/random.h"
#include "sections/rays.h"
#include "support/section_kit.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace rays_test {

namespace {

/* The generator's state after `draws` numbers from the default seeds. */
struct Seeds {
    // The generator's two state words as read back from SEED_X and SEED_Y; comparing these shows
    // how many numbers were drawn without knowing the values.
    uint32_t x, y;
};
// Reseeds with the defaults and replays `draws` numbers, so it overwrites whatever state the
// generator had; callers must read the state they want to check first.
Seeds after_draws(int draws) {
    rand_seed(0, 0);
    for (int i = 0; i < draws; i++)
        myRand();
    return {SEED_X, SEED_Y};
}
void expect_draws(int draws) {
    // Captured before after_draws runs, because after_draws reseeds and would otherwise compare
    // the replay with itself.
    uint32_t x = SEED_X, y = SEED_Y;
    Seeds want = after_draws(draws);
    EXPECT_EQ(x, want.x) << "not " << draws << " numbers drawn";
    EXPECT_EQ(y, want.y) << "not " << draws << " numbers drawn";
}

/* A record of `segments` segments from A to B, offsets zero. */
struct Ray {
    // The state's offsets and points point into this object's own vectors, so a copied Ray would
    // still point at the original's storage.
    RayState state = {};
    std::vector<Vector> offsets, points;
    Ray(int segments, const Vector &a, const Vector &b, bool anchored, float amplitude) {
        // Both arrays hold segments + 1 entries: points run from 0 to segments inclusive, and the
        // last offset is a spare the reset never fills.
        offsets.assign((size_t)segments + 1, Vector{0, 0, 0});
        points.assign((size_t)segments + 1, Vector{0, 0, 0});
        state.segments = segments;
        state.offsets = offsets.data();
        state.points = points.data();
        state.anchored = anchored;
        state.amplitude = amplitude;
        state.startPoint[0] = a.x, state.startPoint[1] = a.y, state.startPoint[2] = a.z;
        state.endPoint[0] = b.x, state.endPoint[1] = b.y, state.endPoint[2] = b.z;
    }
};

// Exact float equality: the expected values are written out to full precision so that any change
// in the order of the arithmetic shows.
void expect_point(const Vector &got, float x, float y, float z) {
    EXPECT_EQ(got.x, x);
    EXPECT_EQ(got.y, y);
    EXPECT_EQ(got.z, z);
}

/* The default seeds give 1724332705, 3976122, 3039582326, 2235629930,
 * 576556869, 3191977647, 647666707, 3271188986, ... */

TEST(RayRandom, MagnitudeThenSignFromTheDefaultSeeds) {
    rand_seed(0, 0);
    /* 705 x 0.001 x 2, sign from 3976122 (even); 326 from 3039582326, sign
     * from 2235629930 (even); 869, sign from 3191977647 (odd); 707, sign from
     * 3271188986 (even). */
    EXPECT_EQ(ray_random(1000, 2.0f), 1.4100000858306885f);
    EXPECT_EQ(ray_random(1000, 2.0f), 0.6520000100135803f);
    EXPECT_EQ(ray_random(1000, 2.0f), -1.7380000352859497f);
    EXPECT_EQ(ray_random(1000, 2.0f), 1.4140000343322754f);
    // Each of the four calls takes two numbers, one for the magnitude and one for the sign.
    expect_draws(8);
}

TEST(RayRandom, ResetDrawsSixNumbersPerSegmentInOrder) {
    Ray ray(2, {0, 0, 0}, {1, 1, 1}, false, 1.5f);
    rand_seed(0, 0);
    ray_resetOffsets(&ray.state);
    expect_draws(12);
    // With amplitude 1.5 each magnitude is the last three digits times 0.0015: 705 gives 1.0575,
    // 326 gives 0.489, and 869, with an odd sign number, gives -1.3035.
    expect_point(ray.offsets[0], 1.0575001239776611f, 0.48900002241134644f, -1.3035000562667847f);
    // Draws 7 and 8 start the second segment: 707 times 0.0015 is 1.0605, positive because
    // 3271188986 is even.
    expect_point(ray.offsets[1], 1.0605000257492065f, -0.25200003385543823f, -1.2825000286102295f);
    /* The spare offset past the last segment is never drawn. */
    expect_point(ray.offsets[2], 0, 0, 0);
}

TEST(RayTrace, FreeModeWandersAndAddsOffsetsAlongTheRay) {
    Ray ray(2, {0, 0, 0}, {2, 4, 6}, false, 1.0f);
    ray.state.resetChance = 0.5f; /* the first number, 705, gives 0.705: no reset */
    rand_seed(0, 0);
    ray_trace(&ray.state);
    // One number decides the reset; then each of the 2 segments takes three magnitude and sign
    // pairs.
    expect_draws(1 + 2 * 6);
    /* Steps r(100, 1): 0.022, -0.030, -0.047 then 0.086, -0.005, -0.055. */
    expect_point(ray.offsets[0], 0.02200000174343586f, -0.030000001192092896f,
                 -0.04700000211596489f);
    expect_point(ray.offsets[1], 0.0860000029206276f, -0.005000000353902578f,
                 -0.055000003427267075f);
    expect_point(ray.points[0], 0, 0, 0);
    // Free mode adds offsets cumulatively: point 1 is A + (B - A) / 2 + offset 0 = (1.022, 1.97,
    // 2.953), and point 2 is B + offset 0 + offset 1 = (2.108, 3.965, 5.898), so the end is not
    // pinned to B.
    expect_point(ray.points[1], 1.0219999551773071f, 1.9700000286102295f, 2.953000068664551f);
    expect_point(ray.points[2], 2.107999801635742f, 3.9650001525878906f, 5.8979997634887695f);
}

TEST(RayTrace, ResetChanceDecidesBeforeEveryRay) {
    struct Case {
        float chance;
        bool resets;
    };
    /* 705 x 0.001 = 0.705 is the first number's chance value. */
    for (const Case &c : {Case{0.0f, false}, Case{0.705f, false}, Case{0.7051f, true},
                          Case{1.0f, true}, Case{-1.0f, false}, Case{5.0f, true}}) {
        SCOPED_TRACE(c.chance);
        Ray ray(3, {0, 0, 0}, {3, 0, 0}, true, 1.0f);
        ray.state.resetChance = c.chance;
        rand_seed(0, 0);
        ray_trace(&ray.state);
        // A chance of exactly 0.705 does not reset, so a reset needs the drawn value strictly
        // below the chance; with 3 segments the reset and the wander each take 18 numbers.
        expect_draws(1 + (c.resets ? 18 : 0) + 18);
    }
}

TEST(RayTrace, WanderingMovesEachCoordinateByLessThanATenthOfTheAmplitude) {
    Ray ray(50, {0, 0, 0}, {10, 0, 0}, false, 4.0f);
    rand_seed(0, 0);
    // Resetting first makes the offsets non-zero, so the difference measured below is the wander
    // step alone.
    ray_resetOffsets(&ray.state);
    std::vector<Vector> before = ray.offsets;
    ray_trace(&ray.state);
    float largest = 0;
    for (int j = 0; j < 50; j++) {
        largest = fmaxf(largest, fabsf(ray.offsets[j].x - before[j].x));
        largest = fmaxf(largest, fabsf(ray.offsets[j].y - before[j].y));
        largest = fmaxf(largest, fabsf(ray.offsets[j].z - before[j].z));
    }
    // A step is the number modulo 100 times 0.001, so at most 0.099 of the amplitude; 1e-5 covers
    // float rounding.
    EXPECT_LE(largest, 0.099f * 4.0f + 1e-5f);
    EXPECT_GT(largest, 0.05f * 4.0f) << "150 steps, none of them large?";
}

TEST(RayTrace, AnchoredBendsSitAroundTheLineAndTheLastIsTheEnd) {
    const Vector a = {1, -2, 3}, b = {7, 4, -3};
    Ray ray(3, a, b, true, 2.0f);
    rand_seed(0, 0);
    ray_resetOffsets(&ray.state);
    ray_trace(&ray.state);
    expect_point(ray.points[0], a.x, a.y, a.z);
    for (int j = 0; j < 2; j++) {
        SCOPED_TRACE(j);
        const Vector &o = ray.offsets[j];
        float k = (float)(j + 1);
        // Anchored offsets are not accumulated: each inner point is the straight-line point plus
        // its own offset, in this grouping to match exactly.
        expect_point(ray.points[j + 1], (o.x + a.x) + k * (b.x - a.x) / 3.0f,
                     (o.y + a.y) + k * (b.y - a.y) / 3.0f, (o.z + a.z) + k * (b.z - a.z) / 3.0f);
    }
    expect_point(ray.points[3], b.x, b.y, b.z);
}

TEST(RayTrace, StraightLinesFromAToB) {
    const Vector a = {-1.5f, 0.25f, 2}, b = {3, -4, 0.5f};
    struct Case {
        const char *name;
        int segments;
        bool anchored;
        float amplitude;
    };
    for (const Case &c : {Case{"anchored, one segment, any offsets", 1, true, 50.0f},
                          Case{"anchored, amplitude 0", 5, true, 0.0f},
                          Case{"free, amplitude 0", 5, false, 0.0f}}) {
        SCOPED_TRACE(c.name);
        Ray ray(c.segments, a, b, c.anchored, c.amplitude);
        rand_seed(0, 0);
        ray_resetOffsets(&ray.state);
        // Set after the reset so that each of the three traces also resets, since a drawn chance
        // value is at most 0.999.
        ray.state.resetChance = 1.0f;
        for (int i = 0; i < 3; i++)
            ray_trace(&ray.state);
        for (int j = 0; j <= c.segments; j++) {
            float f = (float)j / (float)c.segments;
            const Vector &p = ray.points[j];
            EXPECT_NEAR(p.x, a.x + f * (b.x - a.x), 1e-5f) << j;
            EXPECT_NEAR(p.y, a.y + f * (b.y - a.y), 1e-5f) << j;
            EXPECT_NEAR(p.z, a.z + f * (b.z - a.z), 1e-5f) << j;
        }
        expect_point(ray.points[0], a.x, a.y, a.z);
        // Only anchored rays pin their last point exactly to B; a free ray reaches it here only
        // within the tolerance, through zero offsets.
        if (c.anchored)
            expect_point(ray.points[c.segments], b.x, b.y, b.z);
    }
}

/* ---------------------------------------------------------------------------
 * Load
 * ------------------------------------------------------------------------- */

/* Spline 0: A, B, amplitude, glow, reset chance, rays. */
const std::vector<float> kRay = {0, 0, 0, 1, 1, 1, 2, 1, 0, 1};
const std::vector<float> kColour = {1, 1, 1};

// The fraction is dropped (1.9 gives 1, 0.9 gives 0) and negatives wrap into the byte: -1 gives
// 255 and -256 gives 0.
TEST(RayLoad, ModeIsTheLowByteOfParamZero) {
    struct Case {
        float param;
        int anchored;
    };
    for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{1.9f, 1}, Case{0.9f, 0}, Case{256, 0},
                          Case{257, 1}, Case{-1, 255}, Case{-256, 0}, Case{1e20f, 0}}) {
        SCOPED_TRACE(c.param);
        TestSection section("gen3DRay");
        // The second param is the segment count, 4 here.
        section.params({c.param, 4}).constant(kRay).constant(kColour);
        ASSERT_EQ(section.load(), "");
        EXPECT_EQ(section.record<RayState>()->anchored, c.anchored);
        EXPECT_EQ(section.record<RayState>()->segments, 4);
    }
}

// Same seed, 2 segments and amplitude 1.5 as the reset test, so the offsets must come out
// identical, which shows load resets with the time-zero amplitude and not 9.
TEST(RayLoad, FirstOffsetsUseTheAmplitudeAtTimeZero) {
    TestSection section("gen3DRay");
    /* Channel 6 goes from 1.5 at time 0 to 9 at the end. */
    std::vector<float> start = kRay, finish = kRay;
    start[6] = 1.5f;
    finish[6] = 9.0f;
    section.params({0, 2}).spline({start, finish}).constant(kColour);
    rand_seed(0, 0);
    ASSERT_EQ(section.load(), "");
    expect_draws(12);
    const RayState *state = section.record<RayState>();
    EXPECT_EQ(state->amplitude, 1.5f);
    expect_point(state->offsets[0], 1.0575001239776611f, 0.48900002241134644f,
                 -1.3035000562667847f);
    expect_point(state->offsets[1], 1.0605000257492065f, -0.25200003385543823f,
                 -1.2825000286102295f);
}

TEST(RayLoad, RefusalsNameWhatIsMissing) {
    // Drops the last channel to test the channel count check.
    const std::vector<float> nine(kRay.begin(), kRay.end() - 1);
    struct Case {
        const char *name;
        std::vector<float> params;
        std::vector<std::vector<float>> splines;
        std::string message;
    };
    const Case cases[] = {
        {"no spline", {0, 4}, {}, "gen3DRay: two splines are needed in gen3DRay"},
        {"one spline", {0, 4}, {kRay}, "gen3DRay: two splines are needed in gen3DRay"},
        {"three splines",
         {0, 4},
         {kRay, kColour, kColour},
         "gen3DRay: two splines are needed in gen3DRay"},
        {"one param", {0}, {kRay, kColour}, "gen3DRay: two params are needed in gen3DRay"},
        {"three params", {0, 4, 1}, {kRay, kColour}, "gen3DRay: two params are needed in gen3DRay"},
        {"zero segments", {0, 0}, {kRay, kColour}, "gen3DRay: at least one segment is needed"},
        {"0.9 segments", {0, 0.9f}, {kRay, kColour}, "gen3DRay: at least one segment is needed"},
        {"negative segments", {1, -3}, {kRay, kColour}, "gen3DRay: at least one segment is needed"},
        {"not a number", {1, NAN}, {kRay, kColour}, "gen3DRay: at least one segment is needed"},
        {"too many segments",
         {0, 100001},
         {kRay, kColour},
         "gen3DRay: segments above 100000 are not supported (100001 given)"},
        {"nine channels",
         {0, 4},
         {nine, kColour},
         "Spline: 'spline0.spl' has 9 channels, 10 are needed"},
        {"two colour channels",
         {0, 4},
         {kRay, {1, 1}},
         "Spline: 'spline1.spl' has 2 channels, 3 are needed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection section("gen3DRay");
        // Each call appends one param, so the list sizes in the cases give the counts that load
        // sees.
        for (float p : c.params)
            section.params({p});
        // Splines are numbered in the order they are added, which names spline0.spl and
        // spline1.spl in the messages.
        for (const std::vector<float> &spline : c.splines)
            section.constant(spline);
        EXPECT_EQ(section.load(), c.message);
    }
    // 100000 segments is the largest count accepted, one below the refused case.
    TestSection most("gen3DRay");
    most.params({0, 100000}).constant(kRay).constant(kColour);
    EXPECT_EQ(most.load(), "");
}

} // namespace

}  // namespace rays_test
