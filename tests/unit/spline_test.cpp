/*
 * spline_test.cpp - spline files: reading keys, refusing bad files, and the
 * curve through the keys, plus a script whose section lists spline files
 * going through the kernel's loading pass.
 */
#include "kernel/registry.h"
#include "resources/spline.h"
#include "sections/section_types.h"
#include "support/fatal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace spline_test {

/* ---------------------------------------------------------------------------
 * Helpers
 * ------------------------------------------------------------------------- */

static Motion *spline_fromText(const std::string &text) {
    // fmemopen reads exactly text.size() bytes, so a NUL inside the text reaches the reader as
    // data instead of ending it. The name "test.spl" is the one every expected error message
    // quotes.
    FILE *file = fmemopen((void *)text.data(), text.size(), "r");
    if (!file)
        throw std::runtime_error("fmemopen failed");
    return motion_read(file, "test.spl");
}

/* The error message reading `text` gives, or "" when it loads. */
static std::string spline_error(const std::string &text) {
    // The motion is freed inside the lambda so each text that loads leaves nothing behind. When
    // reading raises a fatal error, motion_free is never reached and the captured message is
    // returned.
    return fatal_message([&] { motion_free(spline_fromText(text)); });
}

/* The kernel's rule: keys evenly spread over the duration, division first. */
static void spline_spread(Motion *motion, float duration) {
    motion->duration = duration;
    // Computing the interval once and multiplying it by j keeps key times bit-equal to the
    // kernel's, which the exact EXPECT_EQ checks on times depend on. Example: 3 keys over 4 s
    // gives an interval of 4/2 = 2 and times 0, 2, 4. With a single key, keyCount - 1 would be 0,
    // so the interval is forced to 0 and no division by zero occurs.
    float interval = motion->keyCount > 1 ? duration / (float)(motion->keyCount - 1) : 0.0f;
    for (int j = 0; j < motion->keyCount; j++)
        motion->keys[j].time = interval * (float)j;
}

static std::vector<float> spline_at(const Motion *motion, float time) {
    // The evaluator writes into a buffer with room for the maximum channel count. Only the first
    // `channels` entries are copied out, so a vector compare checks exactly the spline's own
    // channels.
    float out[MOTION_MAX_CHANNELS];
    MotionCalcStep(motion, out, time);
    return std::vector<float>(out, out + motion->channels);
}

static std::vector<float> spline_key(const Motion *motion, int k) {
    // Copies key k's channel values so a whole key can be compared with one EXPECT_EQ.
    return std::vector<float>(motion->keys[k].values, motion->keys[k].values + motion->channels);
}

/* ---------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------- */

TEST(SplineRead, KeyLinesInEveryLayout) {
    // Sixteen values are the most a key line may hold; the refusal cases show a seventeenth is
    // rejected with the limit of 16.
    const std::string sixteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::vector<float>> keys;
    } cases[] = {
        {"braces and commas", "{ 0.0, 1.5, -2 }\n0.0 1.5 -2\n", {{0, 1.5f, -2}, {0, 1.5f, -2}}},
        {"anything after a closing brace", "{1,2,3} 4\n", {{1, 2, 3}}},
        {"tabs and comma runs", "1\t,, 2,{3\n", {{1, 2, 3}}},
        {"comment and empty lines", "; a comment 1 2\n\n\r\n5 6\n;\n7 8", {{5, 6}, {7, 8}}},
        {"carriage returns", "1 2\r\n3 4\r\n", {{1, 2}, {3, 4}}},
        {"leading blanks make a key line", "  9\n", {{9}}},
        {"exponents and signs", "1e2 -0.5 +3 .25\n", {{100, -0.5f, 3, 0.25f}}},
        {"sixteen values", sixteen, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Motion *motion = spline_fromText(c.text);
        ASSERT_EQ(motion->keyCount, (int)c.keys.size());
        // The expected channel count is taken from the first expected key, so every case lists at
        // least one key.
        EXPECT_EQ(motion->channels, (int)c.keys[0].size());
        // Reading assigns no times: duration stays 0 until a spread step (spline_spread here, the
        // loading pass in the kernel tests) fills it in.
        EXPECT_EQ(motion->duration, 0.0f);
        for (int k = 0; k < motion->keyCount; k++) {
            EXPECT_EQ(spline_key(motion, k), c.keys[k]);
            const MotionKey &key = motion->keys[k];
            // Key lines carry only values, so tension, continuity, bias and the linear flag all
            // stay zero after reading.
            EXPECT_EQ(key.tension, 0.0f);
            EXPECT_EQ(key.continuity, 0.0f);
            EXPECT_EQ(key.bias, 0.0f);
            EXPECT_EQ(key.linear, 0);
        }
        motion_free(motion);
    }
}

/* `count` one-channel keys. */
static std::string keys(int count) {
    std::string text;
    // Each "1\n" line is one key with one channel, so count lines give exactly count keys.
    for (int i = 0; i < count; i++)
        text += "1\n";
    return text;
}

TEST(SplineRead, BadFilesAreRefused) {
    // line255 is 253 blanks plus "1": 254 characters before the line feed, and the CRLF variant
    // has 255 before it, so both load. line256 has 256 characters before its line feed and is
    // refused, as is the same 256 characters with no line feed at all.
    const std::string line255 = std::string(253, ' ') + "1\n";
    const std::string line256 = std::string(255, ' ') + "1\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n",
         "Spline: too many channels (limited to 16) in 'test.spl'"},
        /* the count is checked before the value is read */
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 x\n",
         "Spline: too many channels (limited to 16) in 'test.spl'"},
        {"   \n1 2\n", "Spline: incorrect format in 'test.spl'"},
        {"}\n", "Spline: incorrect format in 'test.spl'"},
        {"1 2 3\n4 5\n", "Spline: incorrect channel in 'test.spl'"},
        {"1 2\n1 2 3\n", "Spline: incorrect channel in 'test.spl'"},
        {"1 2\n \t\n", "Spline: incorrect channel in 'test.spl'"},
        {std::string("1\n\0 1\n", 6), "Spline: incorrect channel in 'test.spl'"},
        {"", "Spline: no keys in 'test.spl'"},
        {"; only\n;comments\n\n", "Spline: no keys in 'test.spl'"},
        {"1 2\n ; a note\n", "Spline: incorrect value ';' in 'test.spl'"},
        {"1 abc\n", "Spline: incorrect value 'abc' in 'test.spl'"},
        {"1.5x\n", "Spline: incorrect value '1.5x' in 'test.spl'"},
        {"1{2\n", "Spline: incorrect value '1{2' in 'test.spl'"},
        {"-\n", "Spline: incorrect value '-' in 'test.spl'"},
        {"nan\n", "Spline: incorrect value 'nan' in 'test.spl'"},
        {"1e39\n", "Spline: incorrect value '1e39' in 'test.spl'"},
        {line255, ""},
        {line255.substr(0, 254) + "\r\n", ""},
        {line256, "Spline: line longer than 255 characters in 'test.spl'"},
        {line256.substr(0, 256), "Spline: line longer than 255 characters in 'test.spl'"},
        {keys(MOTION_MAX_KEYS), ""},
        {keys(MOTION_MAX_KEYS + 1), "Spline: too many keys (limited to 100000) in 'test.spl'"},
        {keys(MOTION_MAX_KEYS) + "; a comment is no key\n\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // An empty expected message means the text must load without any fatal error.
        EXPECT_EQ(spline_error(c.text), c.message);
    }
}

TEST(SplineRead, LoadsFromAPathAndNamesItInErrors) {
    TempDir dir;
    // Comment lines before the keys are skipped, so the good file yields 2 keys of 3 channels.
    std::string good = dir.write("good.spl", "; camera\n0 0 0\n10 0 0\n");
    std::string bad = dir.write("bad.spl", "0 0 0\n10 0\n");
    std::string missing = dir.path + "/missing.spl";

    Motion *motion = nullptr;
    // The pointer is assigned inside the lambda, so it stays nullptr if loading raises a fatal
    // error, and the ASSERT then stops before it is used.
    EXPECT_EQ(fatal_message([&] { motion = motion_load(good.c_str()); }), "");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->keyCount, 2);
    EXPECT_EQ(motion->channels, 3);
    motion_free(motion);

    // Error messages quote the path exactly as it was passed to motion_load, not the short name
    // used by motion_read.
    EXPECT_EQ(fatal_message([&] { motion_load(bad.c_str()); }),
              "Spline: incorrect channel in '" + bad + "'");
    EXPECT_EQ(fatal_message([&] { motion_load(missing.c_str()); }),
              "Spline: error loading '" + missing + "'");
    /* A folder opens but cannot be read. */
    EXPECT_EQ(fatal_message([&] { motion_load(dir.path.c_str()); }),
              "Spline: error loading '" + dir.path + "'");
}

/* ---------------------------------------------------------------------------
 * Evaluation
 * ------------------------------------------------------------------------- */

TEST(SplineCurve, ThreeKeysOverFourSeconds) {
    // Three keys spread over 4 s land at 0, 2 and 4.
    Motion *motion = spline_fromText("0 0 0\n10 0 0\n10 10 0\n");
    spline_spread(motion, 4.0f);
    EXPECT_EQ(motion->keys[1].time, 2.0f);
    EXPECT_EQ(motion->keys[2].time, 4.0f);

    struct Case {
        float time;
        std::vector<float> value;
    } cases[] = {
        {0.0f, {0, 0, 0}},   {1.0f, {5.625f, -0.625f, 0}}, {2.0f, {10, 0, 0}},
        {4.0f, {10, 10, 0}}, {5.0f, {10, 10, 0}},          {1000.0f, {10, 10, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(spline_at(motion, c.time), c.value);
    }
    motion_free(motion);
}

TEST(SplineCurve, OneKeyHoldsAtEveryTime) {
    Motion *motion = spline_fromText("3 -4\n");
    // Both durations give an interval of 0 for one key, so every time, even a negative one, must
    // return the only key.
    for (float duration : {0.0f, 7.0f}) {
        spline_spread(motion, duration);
        for (float time : {-5.0f, 0.0f, 3.5f, 100.0f})
            EXPECT_EQ(spline_at(motion, time), std::vector<float>({3, -4}));
    }
    motion_free(motion);
}

TEST(SplineCurve, TwoKeysMakeAStraightLineBothWays) {
    Motion *motion = spline_fromText("1 -2\n5 6\n");
    spline_spread(motion, 2.0f);
    /* Before key 0 the first segment is extrapolated, not clamped. */
    for (float time : {-1.0f, 0.0f, 0.3f, 1.0f, 1.7f, 2.0f}) {
        SCOPED_TRACE(time);
        // s is the fraction along the single 2-second segment. At t = -1, s = -0.5, so the
        // expected values are 1 - 2 = -1 and -2 - 4 = -6.
        float s = time / 2.0f;
        std::vector<float> value = spline_at(motion, time);
        EXPECT_NEAR(value[0], 1 + s * 4, 1e-5);
        EXPECT_NEAR(value[1], -2 + s * 8, 1e-5);
    }
    motion_free(motion);
}

TEST(SplineCurve, EvenKeysOfASquareFollowItInTheInnerSegments) {
    /* Catmull-Rom through evenly spaced samples of t^2 reproduces the
     * parabola wherever both tangents come from neighbours. */
    Motion *motion = spline_fromText("0\n1\n4\n9\n16\n");
    spline_spread(motion, 4.0f);
    // The step 0.125 is exact in binary, so the loop hits 3.0 and samples 17 times. Only the
    // segments from t = 1 to t = 3 are checked, since the first and last segments have a one-sided
    // tangent. Example: at key 1 the tangent (4-0)/2 = 2 matches the derivative 2t.
    for (float time = 1.0f; time <= 3.0f; time += 0.125f) {
        SCOPED_TRACE(time);
        EXPECT_NEAR(spline_at(motion, time)[0], time * time, 1e-4);
    }
    motion_free(motion);
}

TEST(SplineCurve, TensionContinuityBiasAndLinearKeys) {
    /* Keys from files never carry these, but the curve honours them. */
    Motion *motion = spline_fromText("0\n10\n20\n0\n");
    // Four keys over 3 s sit at times 0, 1, 2 and 3. At t = 1.5, s = 0.5 in the middle segment,
    // with tangents (20-0)/2 = 10 and (0-10)/2 = -5. That gives 5 + 1.25 + 10 + 0.625 = 16.875.
    spline_spread(motion, 3.0f);
    float base = spline_at(motion, 1.5f)[0];
    EXPECT_NEAR(base, 16.875f, 1e-5);

    motion->keys[1].tension = motion->keys[2].tension = 1.0f; /* no tangents: smoothstep */
    EXPECT_NEAR(spline_at(motion, 1.5f)[0], 15.0f, 1e-5);
    // At t = 1.25, s = 0.25, and smoothstep 3s² - 2s³ = 0.15625 gives 10 + 1.5625. Both tensions
    // are 1 here, so the midpoint at 1.5 is plain 0.5*10 + 0.5*20 = 15.
    EXPECT_NEAR(spline_at(motion, 1.25f)[0], 10.0f + 10.0f * (3 * 0.0625f - 2 * 0.015625f), 1e-5);

    // Tensions are reset first, so only the linear flag changes the next result.
    motion->keys[1].tension = motion->keys[2].tension = 0.0f;
    motion->keys[2].linear = 1;
    // With key 2 linear, the segment from key 1 into key 2 is a straight interpolation: 10 +
    // 0.25*10 = 12.5.
    EXPECT_NEAR(spline_at(motion, 1.25f)[0], 12.5f, 1e-5);
    motion_free(motion);
}

TEST(SplineCurve, DegenerateTimesGiveKeysNotNaN) {
    Motion *motion = spline_fromText("1\n2\n3\n");
    /* A spline line read before the section's end line has duration 0. */
    spline_spread(motion, 0.0f);
    EXPECT_EQ(spline_at(motion, -1.0f), std::vector<float>({1}));
    EXPECT_EQ(spline_at(motion, 0.0f), std::vector<float>({1}));
    EXPECT_EQ(spline_at(motion, 0.5f), std::vector<float>({3}));

    spline_spread(motion, NAN);
    for (float time : {-1.0f, 0.0f, 1.0f, (float)NAN})
        EXPECT_TRUE(isfinite(spline_at(motion, time)[0])) << time;
    // With an infinite duration, key 0's time is inf*0 = NaN and the other keys' times are
    // infinite. With a NaN duration every time is NaN; the curve must still return finite values
    // in both cases.
    spline_spread(motion, INFINITY);
    for (float time : {-1.0f, 0.0f, 1.0f})
        EXPECT_TRUE(isfinite(spline_at(motion, time)[0])) << time;
    motion_free(motion);
}

TEST(SplineCurve, WritesOnlyItsChannels) {
    Motion *motion = spline_fromText("1 2\n3 4\n5 6\n");
    spline_spread(motion, 2.0f);
    for (float time : {0.0f, 0.5f, 1.5f, 9.0f}) {
        float out[MOTION_MAX_CHANNELS];
        // -77 marks every slot, so a write past the two channels shows up at any time, inside a
        // segment or past the end.
        for (float &v : out)
            v = -77.0f;
        MotionCalcStep(motion, out, time);
        for (int c = 2; c < MOTION_MAX_CHANNELS; c++)
            EXPECT_EQ(out[c], -77.0f);
    }
    motion_free(motion);
}

/* ---------------------------------------------------------------------------
 * Through the kernel: the script lists the files, the loading pass reads
 * them and spreads their keys. Every section callback is a no-op here.
 * ------------------------------------------------------------------------- */

static void spline_noop(void) {}

class SplineKernel : public ::testing::Test {
  protected:
    // Keeps each section type's entry so TearDown can restore the global table for later tests.
    SectionType saved[SECTION_TYPE_COUNT];
    TempDir dir;

    void SetUp() override {
        for (int i = 0; i < SECTION_TYPE_COUNT; i++) {
            saved[i] = sectionFunction[i];
            // Each type keeps its name, so the script parser still recognises the section headers,
            // while all five callbacks do nothing.
            sectionFunction[i] = {saved[i].name, spline_noop, spline_noop, spline_noop, spline_noop,
                                  spline_noop,   0,           NULL,        NULL,        NULL,
                                  NULL,          NULL,        NULL};
        }
    }
    void TearDown() override {
        for (int i = 0; i < SECTION_TYPE_COUNT; i++)
            sectionFunction[i] = saved[i];
        // The script is freed and demo_end reset so the next test starts from an empty global
        // state.
        dkernel_freeScript();
        demoSystem.demo_end = 0.0f;
    }

    void loadScript(const std::string &body) {
        std::string script = dir.write("script.txt", body);
        // scriptPath points into the local string's buffer, so it is cleared after loading, before
        // `script` goes out of scope.
        demoSystem.scriptPath = script.c_str();
        demoSystem.exitDemo = 0;
        dkernel_loadScript();
        demoSystem.scriptPath = nullptr;
    }
};

TEST_F(SplineKernel, SectionSplinesAreLoadedWithTheirDurations) {
    std::string path = dir.write("path.spl", "0 0 0\n10 0 0\n10 10 0\n");
    std::string still = dir.write("still.spl", "7\n");
    // demo_end 15 puts the first genCamera (2 to 12) inside the played range and the second (20 to
    // 30) past it. The second one's file is never written to disk.
    loadScript("demo_end 15\n"
               "[loading]\nstart 0\nend 1\n"
               "[genCamera]\nstart 2\nend 12\n"
               "spline " +
               path +
               " 4\n"
               "spline " +
               still +
               "\n"
               "[genCamera]\nstart 20\nend 30\n"
               "spline " +
               dir.path + "/never-read.spl 3\n");
    // The loading pass is what reads the listed spline files and spreads their keys; an empty
    // message means none of that failed.
    ASSERT_EQ(fatal_message([] { init_sectionQueues(); }), "");

    Section *camera = demoSystem.sectionList->next;
    ASSERT_EQ(camera->splineCount, 2);
    const Motion *motion = camera->splines[0];
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->duration, 4.0f);
    ASSERT_EQ(motion->keyCount, 3);
    EXPECT_EQ(motion->keys[0].time, 0.0f);
    EXPECT_EQ(motion->keys[1].time, 2.0f);
    EXPECT_EQ(motion->keys[2].time, 4.0f);
    // The same value as the three-key evaluation case, because the loading pass spreads keys by
    // the same rule.
    EXPECT_EQ(spline_at(motion, 1.0f), std::vector<float>({5.625f, -0.625f, 0}));

    /* Without a duration of its own a spline takes the section's. */
    EXPECT_EQ(camera->splines[1]->duration, 10.0f);
    EXPECT_EQ(spline_at(camera->splines[1], 3.0f), std::vector<float>({7}));

    /* Past demo_end: never loaded, so its missing file did no harm. */
    EXPECT_EQ(camera->next->splines[0], nullptr);
}

TEST_F(SplineKernel, AMissingFileInThePlayedRangeStopsTheDemo) {
    std::string missing = dir.path + "/missing.spl";
    loadScript("[loading]\nstart 0\nend 1\n"
               "[genCamera]\nstart 0\nend 5\nspline " +
               missing + " 5\n");
    // The section at 0 to 5 lies in the played range, so its missing file is read and stops the
    // load with the file's path.
    EXPECT_EQ(fatal_message([] { init_sectionQueues(); }),
              "Spline: error loading '" + missing + "'");
}

}  // namespace spline_test
