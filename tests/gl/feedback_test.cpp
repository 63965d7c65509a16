/*
 * feedback_test.cpp - the feedback effects in a real window: the radial
 * blur's pass rule, its weighting and its zoom window read back as pixels;
 * the repeat's inner section, runs, cuts, gaps and messages, with a
 * recording section type inside it.
 */
#include "gl/gldrv.h"
#include "kernel/registry.h"
#include "resources/texture.h"
#include "sections/feedback.h"
#include "support/gl_calls.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/recorder.h"
#include "support/section_kit.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace feedback_test {

namespace {

const int W = GLTEST_RTT_WIDTH, H = GLTEST_RTT_HEIGHT;

/* The pixel at a fraction of the render area's width and height. */
Rgb at(float x, float y) {
    return kit_readPixel((int)(x * W), (int)(y * H));
}

class RadialBlurTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
        gldrv_initRender();
        kit_loadTestMatrices();
    }
};

} // namespace

/* ---------------------------------------------------------------------------
 * efxRadialBlur
 * ------------------------------------------------------------------------- */

TEST_F(RadialBlurTest, EachPassAddsTheFrameSoFarAndPartPassesCountWhole) {
    struct Case {
        float passes; /* param 0 */
        int level;    /* of a grey 20 frame, each pass adding all of it */
    };
    const Case cases[] = {{-1, 20}, {0, 20},     {0.5f, 40}, {1, 40},
                          {2, 80},  {2.5f, 160}, {3, 160},   {4, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "param 0 = " << c.passes);
        TestSection blur("efxRadialBlur");
        blur.params({c.passes, 1, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f});
        ASSERT_EQ(blur.load(), "");
        kit_fillRect(0, 0, W, H, grey_level(20));
        RenderState found;

        blur.render(4);

        for (float x : {0.0f, 0.5f, 0.999f})
            EXPECT_TRUE(near_colour(at(x, x), grey_level(c.level), 2)) << "at " << x;
        expect_render_state(found);
        expect_blend_function(GL_SRC_ALPHA, GL_ONE);
        expect_current_colour(1, 1, 1, 1);
    }
}

TEST_F(RadialBlurTest, PassesAreWeightedByTheInterpolatedAlpha) {
    /* Alpha from 0 to 1 over a 10-second section. */
    struct Case {
        float localTime;
        int level; /* of a grey 100 frame after one pass */
    };
    for (const Case &c : {Case{0, 100}, Case{2.5f, 125}, Case{5, 150}, Case{10, 200}}) {
        SCOPED_TRACE(::testing::Message() << "local time " << c.localTime);
        TestSection blur("efxRadialBlur");
        blur.params({1, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f});
        ASSERT_EQ(blur.load(), "");
        kit_fillRect(0, 0, W, H, grey_level(100));
        blur.render(c.localTime);
        EXPECT_TRUE(near_colour(at(0.5f, 0.5f), grey_level(c.level), 2));
    }
}

TEST_F(RadialBlurTest, LaterPassesAddAnEnlargedWindowTowardsTheCentre) {
    /* A frame black but for its top right quarter (grey 100); two passes of
     * alpha 0.5 and step 0.25. Pass 0 adds the frame (150 in the quarter);
     * pass 1 stretches the texture window from 2 c a to 1 - a over the area,
     * a = 0.25, adding 75 where the enlarged quarter lands. */
    struct Sample {
        float x, y;
        int level;
    };
    struct Case {
        const char *name;
        float centreStart, centreEnd; /* both factors, at the start and end */
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        /* Window 0 to 0.75: the quarter grows to x, y above 2/3. */
        {"centre factors 0",
         0,
         0,
         {{0.85f, 0.85f, 225},
          {0.55f, 0.55f, 150},
          {0.85f, 0.55f, 150},
          {0.55f, 0.85f, 150},
          {0.25f, 0.25f, 0},
          {0.25f, 0.85f, 0}}},
        /* Window 0.25 to 0.75: the quarter keeps its place. */
        {"centre factors 0.5",
         0.5f,
         0.5f,
         {{0.55f, 0.55f, 225}, {0.85f, 0.85f, 225}, {0.4f, 0.4f, 0}}},
        /* From 0 to 1 over the section: 0.5 at its middle. */
        {"centre factors moving",
         0,
         1,
         {{0.55f, 0.55f, 225}, {0.85f, 0.85f, 225}, {0.4f, 0.4f, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection blur("efxRadialBlur");
        blur.params(
            {2, 0.5f, 0.25f, 0.5f, 0.25f, c.centreStart, c.centreStart, c.centreEnd, c.centreEnd});
        ASSERT_EQ(blur.load(), "");
        kit_fillRect(0, 0, W, H, grey_level(0));
        kit_fillRect(W / 2, H / 2, W, H, grey_level(100));
        blur.render(5);
        for (const Sample &s : c.samples)
            EXPECT_TRUE(near_colour(at(s.x, s.y), grey_level(s.level), 2))
                << "at " << s.x << ", " << s.y;
    }
}

TEST_F(RadialBlurTest, LoadNeedsNineParamsAndTakesAnyNumberOfPasses) {
    struct Case {
        std::vector<float> params;
        const char *message;
    };
    const Case cases[] = {
        {{1, 1, 0, 1, 0, 0, 0, 0}, "Nine floats needed in radial blur"},
        {{1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, "Nine floats needed in radial blur"},
        {{64, 1, 0, 1, 0, 0, 0, 0, 0}, ""},
        {{64.5f, 1, 0, 1, 0, 0, 0, 0, 0}, ""},
        {{1e6f, 1, 0, 1, 0, 0, 0, 0, 0}, ""},
        {{1e30f, 1, 0, 1, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TestSection blur("efxRadialBlur");
        for (float p : c.params)
            blur.param(blur.section.paramCount, p);
        EXPECT_EQ(blur.load(), c.message);
    }
}

/* Passes beyond the limit are drawn up to it, with one warning in the
 * program's run; each pass is one batch. */
TEST_F(RadialBlurTest, NoAlphaDrawsAndCopiesNothing) {
    /* Each pass would add the copy times 0 (or less, clamped): nothing. */
    for (float alpha : {0.0f, -0.5f}) {
        SCOPED_TRACE(alpha);
        TestSection blur("efxRadialBlur");
        blur.params({4, alpha, 0.01f, alpha, 0.01f, 0.5f, 0.5f, 0.5f, 0.5f});
        ASSERT_EQ(blur.load(), "");
        glcalls_reset();
        blur.render(0);
        EXPECT_EQ(glCalls.batches, 0);
    }
}

TEST_F(RadialBlurTest, PassesAboveTheLimitAreCutWithOneWarning) {
    struct Case {
        float passes;
        int batches;
    };
    const Case cases[] = {{1024, 1024}, {1024.5f, 1024}, {1e6f, 1024}, {1e30f, 1024}};
    testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "param 0 = " << c.passes);
        TestSection blur("efxRadialBlur");
        /* Some alpha: at none the blur draws no pass at all. */
        blur.params({c.passes, 0.01f, 0, 0.01f, 0, 0.5f, 0.5f, 0.5f, 0.5f});
        ASSERT_EQ(blur.load(), "");
        glcalls_reset();
        blur.render(0);
        EXPECT_EQ(glCalls.batches, c.batches);
    }
    static bool warnedBefore; /* once in the program's run */
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              warnedBefore ? ""
                           : "efxRadialBlur: passes above 1024 are cut to 1024 (1024.5 asked)\n");
    warnedBefore = true;
}

/* ---------------------------------------------------------------------------
 * efxRepeat, around a recording section type
 * ------------------------------------------------------------------------- */

namespace {

/* The row that the repeats below run: its callbacks log what they see. */
const TypeRow INNER{"quietglass"};

struct InnerCall {
    std::string callback;
    Section *section;
    float localTime;
};
std::vector<InnerCall> innerCalls;

void log_call(const char *callback) {
    innerCalls.push_back({callback, mySection, mySection ? mySection->localTime : 0});
}

class RepeatTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        saved = sectionFunction[INNER];
        savedPreloaded = sectionPreloaded[INNER];
        sectionFunction[INNER] = {saved.name,
                                  [] { log_call("preload"); },
                                  [] { log_call("load"); },
                                  [] { log_call("init"); },
                                  [] { log_call("render"); },
                                  [] { log_call("end"); },
                                  0,
                                  NULL,
                                  NULL,
                                  NULL,
                                  NULL,
                                  NULL,
                                  NULL};
        sectionPreloaded[INNER] = false;
        innerCalls.clear();
    }
    void TearDown() override {
        sectionFunction[INNER] = saved;
        sectionPreloaded[INNER] = savedPreloaded;
    }

    /* Renders the repeat at demo time T (its local time T - start) and
     * returns what the inner section did: "", "render 0.25", "init render 0". */
    std::string frame(TestSection &repeat, float T) {
        innerCalls.clear();
        demoSystem.runTime = T;
        repeat.render(T - repeat.section.start);
        std::string did;
        for (const InnerCall &call : innerCalls) {
            EXPECT_EQ(call.section, repeat.record<RepeatData>()->inner) << call.callback;
            char text[48];
            if (call.callback == "render")
                snprintf(text, sizeof text, "render %g", call.localTime);
            else
                snprintf(text, sizeof text, "%s", call.callback.c_str());
            did += (did.empty() ? "" : " ") + std::string(text);
        }
        return did;
    }

    /* Starts the repeat at demo time T as the kernel would. */
    void start(TestSection &repeat, float T) {
        innerCalls.clear();
        demoSystem.runTime = T;
        repeat.init(T - repeat.section.start);
        EXPECT_TRUE(innerCalls.empty()) << "the inner init waits for a run";
    }

    SectionType saved;
    bool savedPreloaded;
};

} // namespace

TEST_F(RepeatTest, LoadBuildsTheInnerSectionAndPreloadsItsTypeOnce) {
    TestSection repeat("efxRepeat", 2, 12, 5);
    repeat.params({2, 1.5f, 0.25f, 7, 8}).string("quietglass").string("a").string("b");
    repeat.constant({1, 2, 3});
    repeat.section.syncCount = 2;
    repeat.section.syncs[0] = 3;
    repeat.section.syncs[1] = 4;
    ASSERT_EQ(repeat.load(), "");

    const RepeatData *data = repeat.record<RepeatData>();
    ASSERT_NE(data, nullptr);
    const Section *inner = data->inner;
    EXPECT_EQ(inner->type, INNER);
    EXPECT_EQ(inner->start, 2.0f);
    EXPECT_EQ(inner->duration, 1.5f);
    EXPECT_EQ(inner->end, 3.5f);
    EXPECT_EQ(inner->layer, 5);
    EXPECT_EQ(inner->localTime, 0.25f);
    ASSERT_EQ(inner->paramCount, 2);
    EXPECT_EQ(inner->params[0], 7.0f);
    EXPECT_EQ(inner->params[1], 8.0f);
    ASSERT_EQ(inner->stringCount, 2);
    EXPECT_EQ(inner->strings[0], repeat.section.strings[1]) << "shared, not copied";
    EXPECT_EQ(inner->strings[1], repeat.section.strings[2]);
    ASSERT_EQ(inner->splineCount, 1);
    EXPECT_EQ(inner->splines[0], repeat.section.splines[0]);
    EXPECT_EQ(inner->splineFiles[0], repeat.section.splineFiles[0]);
    EXPECT_EQ(inner->splineDurations[0], repeat.section.splineDurations[0]);
    ASSERT_EQ(inner->syncCount, 2);
    EXPECT_EQ(inner->syncs[1], 4.0f);
    EXPECT_EQ(inner->next, nullptr);
    EXPECT_EQ(inner->readyNext, nullptr);
    EXPECT_EQ(inner->runNext, nullptr);
    ASSERT_EQ(innerCalls.size(), 2u);
    EXPECT_EQ(innerCalls[0].callback, "preload");
    EXPECT_EQ(innerCalls[1].callback, "load");
    EXPECT_EQ(innerCalls[1].section, inner);
    EXPECT_TRUE(sectionPreloaded[INNER]);

    /* A second repeat of the same type loads without another preload. */
    innerCalls.clear();
    TestSection again("efxRepeat");
    again.params({1, 1, 0}).string("quietglass");
    ASSERT_EQ(again.load(), "");
    ASSERT_EQ(innerCalls.size(), 1u);
    EXPECT_EQ(innerCalls[0].callback, "load");

    /* The end goes to the inner section once. */
    innerCalls.clear();
    repeat.end();
    ASSERT_EQ(innerCalls.size(), 1u);
    EXPECT_EQ(innerCalls[0].callback, "end");
    EXPECT_EQ(innerCalls[0].section, inner);
}

TEST_F(RepeatTest, RunsStartEveryPeriodAreCutAtItAndLeaveGaps) {
    struct Frame {
        float T;
        const char *did;
    };
    struct Case {
        const char *name;
        float period, duration, localStart;
        float start; /* of the repeat, from 0 to 20 */
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"period 2, duration 1: a gap after each run",
         2,
         1,
         0.25f,
         1,
         {{1, "init render 0.25"},
          {1.5f, "render 0.75"},
          {2, "render 1.25"}, /* the run's last frame: its stop time */
          {2.25f, ""},        /* over: nothing, and no inner end */
          {2.75f, ""},
          {3, "init render 0.25"},
          {3.75f, "render 1"},
          {4.5f, ""},
          {5.25f, "init render 0.25"}}}, /* a late frame starts the run late */
        {"period 1, duration 3: each run cut at the period",
         1,
         3,
         0,
         0,
         {{0, "init render 0"},
          {0.5f, "render 0.5"},
          {1, "render 1"}, /* a third of the inner's course */
          {1.25f, ""},
          {1.5f, "init render 0"},
          {2, "render 0.5"},
          {2.25f, ""},
          {2.5f, "init render 0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSection repeat("efxRepeat", c.start, 20);
        repeat.params({c.period, c.duration, c.localStart}).string("quietglass");
        ASSERT_EQ(repeat.load(), "");
        start(repeat, c.frames[0].T);
        for (const Frame &f : c.frames)
            EXPECT_EQ(frame(repeat, f.T), f.did) << "at " << f.T;
    }
}

TEST_F(RepeatTest, InitPlacesTheInnerSectionOnTheRunTheDemoTimeFallsIn) {
    struct Case {
        float start, period, T;
        float innerStart;
    };
    const Case cases[] = {
        {0, 2, 0, 0},          {0, 2, 5.3f, 4},       {0, 2, 6, 6}, {3, 2, 2, 3}, /* never before */
        {1, 0.1f, 1.3f, 1.3f}, {0, 0.7f, 2.1f, 2.1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "start " << c.start << ", period " << c.period << ", T " << c.T);
        TestSection repeat("efxRepeat", c.start, 20);
        repeat.params({c.period, 0.05f, 0}).string("quietglass");
        ASSERT_EQ(repeat.load(), "");
        start(repeat, c.T);
        const Section *inner = repeat.record<RepeatData>()->inner;
        EXPECT_NEAR(inner->start, c.innerStart, 1e-5);
        EXPECT_LE(inner->start, std::max(c.T, c.start));
        EXPECT_FLOAT_EQ(inner->end, inner->start + 0.05f);
        EXPECT_FALSE(repeat.record<RepeatData>()->running);
    }

    /* A looping demo starts it again: the runs replay from the first. */
    TestSection repeat("efxRepeat", 0, 20);
    repeat.params({2, 1, 0}).string("quietglass");
    ASSERT_EQ(repeat.load(), "");
    start(repeat, 0);
    for (float T = 0; T <= 9; T += 0.5f)
        frame(repeat, T);
    start(repeat, 0);
    EXPECT_EQ(repeat.record<RepeatData>()->inner->start, 0.0f);
    EXPECT_EQ(frame(repeat, 0), "init render 0");
}

TEST_F(RepeatTest, ItsWarmUpFrameIsTheInnerTypesAtTheRunsStart) {
    struct Case {
        unsigned traits;
        bool hook;
        const char *did;
    };
    const Case cases[] = {
        {SECTION_WARMS_UP, false, "init render 0.25"},
        {0, true, "init warm 0.25"}, /* a hook takes the render's place */
        {SECTION_WARMS_UP, true, "init warm 0.25"},
        {0, false, ""}, /* a type that takes no part is not drawn */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "traits " << c.traits << ", hook " << c.hook);
        sectionFunction[INNER].traits = c.traits;
        sectionFunction[INNER].warm =
            c.hook ? static_cast<SectionCallback>([] { log_call("warm"); }) : NULL;
        TestSection repeat("efxRepeat", 1, 20);
        repeat.params({2, 1, 0.25f}).string("quietglass");
        ASSERT_EQ(repeat.load(), "");
        start(repeat, 6.5f);
        mySection = &repeat.section;
        repeat.section.localTime = 5.5f;
        sectionFunction[repeat.section.type].warm();
        std::string did;
        for (const InnerCall &call : innerCalls) {
            EXPECT_EQ(call.section, repeat.record<RepeatData>()->inner) << call.callback;
            did += (did.empty() ? "" : " ") + call.callback;
            if (call.callback != "init")
                did += " " + ::testing::PrintToString(call.localTime);
        }
        EXPECT_EQ(did, c.did);
        EXPECT_EQ(mySection, &repeat.section);
        /* The run its init placed, not started: a play starts it itself. */
        EXPECT_EQ(repeat.record<RepeatData>()->inner->start, 5.0f);
        EXPECT_FALSE(repeat.record<RepeatData>()->running);
    }
}

TEST_F(RepeatTest, LoadStopsOnBadInputsWithTheRepeatsOrTheInnerTypesMessage) {
    struct Case {
        std::vector<float> params;
        std::vector<std::string> strings;
        const char *message;
    };
    const Case cases[] = {
        {{}, {"quietglass"}, "3 float(s) needed in repeat"},
        {{2, 1}, {"quietglass"}, "3 float(s) needed in repeat"},
        {{2, 1, 0}, {}, "1 string(s) needed in repeat"},
        {{2, 1, 0}, {"efxFadr"}, "Script: unknown section 'efxFadr' in repeat"},
        {{2, 1, 0, 0, 0, 0, 0, 0, 0, 1}, {"efxFader"}, "Eight floats needed in fader"},
        {{2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {"efxFader"}, ""},
        {{2, 1, 0, 65, 1, 0, 1, 0, 0, 0, 0},
         {"efxRadialBlur"},
         "Nine floats needed in radial blur"},
        {{2, 1, 0}, {"genBackground", "a.tga", "b.tga"}, "genBackground: Seven floats are needed"},
        {{0, 1, 0}, {"quietglass"}, "efxRepeat: a period above 0 is needed (0 given)"},
        {{-2, 1, 0}, {"quietglass"}, "efxRepeat: a period above 0 is needed (-2 given)"},
        {{2, 0, 0}, {"quietglass"}, "efxRepeat: a run duration above 0 is needed (0 given)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        TestSection repeat("efxRepeat");
        for (float p : c.params)
            repeat.param(repeat.section.paramCount, p);
        for (const std::string &s : c.strings)
            repeat.string(s);
        EXPECT_EQ(repeat.load(), c.message);
    }
}

}  // namespace feedback_test
