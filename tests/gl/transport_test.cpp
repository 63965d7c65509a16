/*
 * The seek path on a real window: recording callbacks show which sections a
 * seek leaves out, which it starts at once and with which local time, and
 * that the next frame goes on from there; the real sound track section, on
 * the sound layer without an output, shows which tracks a seek restarts and
 * where.
 */
#include "kernel/clock.h"
#include "kernel/registry.h"
#include "kernel/transport.h"
#include "player/mainloop.h"
#include "scene/random.h"
#include "sound/sound.h"
#include "support/gl_fixture.h"
#include "support/recorder.h"
#include "support/temp_dir.h"
#include "support/timecode.h"

#include <SDL.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace transport_test {

using Strings = std::vector<std::string>;

static const TypeRow LOADING{"loading"}, FADER{"efxFader"}, SOUND{"genSound"};

class SeekTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        demoSystem.paused = 0;
        demoSystem.seekFrame = 0;
    }
    Recorder rec;
};

TEST_F(SeekTest, LeavesPassedSectionsOutAndStartsRunningOnesWithTheirLocalTime) {
    rec.add("L", LOADING, 0, 1);
    rec.add("Early", FADER, 0, 2);
    rec.add("Long", FADER, 1, 20, 2);
    rec.add("Now", FADER, 4.5f, 6, 1);
    rec.add("Later", FADER, 8, 9);
    init_control_vars();
    init_sectionQueues();
    rec.frame(0.0f, 0.0f);
    rec.frame(3.0f, 3.0f);
    demoSystem.frameCount = 7;
    rec.clear();

    dkernel_seek(5.0f);
    EXPECT_EQ(rec.calls(), (Strings{"init:Long", "init:Now"}));
    EXPECT_EQ(rec.log[0].localTime, 4.0f);
    EXPECT_EQ(rec.log[1].localTime, 0.5f);
    EXPECT_EQ(rec.runOrder(), (Strings{"Now", "Long"}));
    EXPECT_EQ(rec.readyOrder(), (Strings{"Later"}));
    EXPECT_EQ(demoSystem.runTime, 5.0f);
    EXPECT_EQ(demoSystem.frameTime, 0.0f);
    EXPECT_EQ(demoSystem.frameCount, 7u) << "the frame count goes on";

    /* The next frame renders them at the seek's time, with no end call for
     * the sections it passed. */
    rec.clear();
    rec.frame(demoSystem.runTime, demoSystem.frameTime);
    EXPECT_EQ(rec.calls(), (Strings{"render:Now", "render:Long"}));
    EXPECT_EQ(rec.log[0].localTime, 0.5f);

    /* Backwards: what had ended runs again from its init. */
    rec.clear();
    dkernel_seek(1.5f);
    EXPECT_EQ(rec.calls("init"), (Strings{"init:Early", "init:Long"}));
    EXPECT_EQ(rec.readyOrder(), (Strings{"Now", "Later"}));
}

TEST_F(SeekTest, StaysInThePlayedRangeAndReseedsTheGenerator) {
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 0, 12);
    demoSystem.demo_start = 2.0f;
    init_control_vars();
    init_sectionQueues();
    int first = myRand();
    rec.frame(2.0f, 0.0f);

    struct Case {
        float to, at;
    } cases[] = {{-5.0f, 2.0f}, {1.0f, 2.0f}, {7.5f, 7.5f}, {12.0f, 12.0f}, {40.0f, 12.0f}};
    for (const Case &c : cases) {
        myRand();
        dkernel_seek(c.to);
        EXPECT_EQ(demoSystem.runTime, c.at) << c.to;
        EXPECT_EQ(myRand(), first) << c.to << ": the generator starts over as at a restart";
    }
    demoSystem.demo_end = 10.0f;
    EXPECT_EQ(dkernel_playedEnd(), 10.0f);
    dkernel_seek(40.0f);
    EXPECT_EQ(demoSystem.runTime, 10.0f);
}

TEST_F(SeekTest, WhilePausedTheTimeStandsAndOneFrameShowsTheNewTime) {
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 0, 12);
    init_control_vars();
    init_sectionQueues();
    rec.frame(0.0f, 0.0f);
    dkernel_setPaused(1);
    dkernel_seek(6.0f);
    EXPECT_EQ(demoSystem.seekFrame, 1);
    rec.clear();
    dkernel_doExec();
    EXPECT_EQ(rec.calls(), (Strings{"render:A"}));
    EXPECT_EQ(demoSystem.runTime, 6.0f);
    EXPECT_EQ(demoSystem.seekFrame, 0);
    dkernel_setPaused(0);
}

/* ---------------------------------------------------------------------------
 * Jumps and steps
 * ------------------------------------------------------------------------- */

/* A move expected of a key: from a time, one way, to a time. */
struct Move {
    float from;
    int direction;
    float to;
};

class JumpTest : public SeekTest {
  protected:
    /* Each move from a paused seek to `from`: lands on `to`, through a seek
     * (the paused loop is told to draw) exactly when it moved, still paused. */
    void expect_moves(void (*move)(int), const std::vector<Move> &moves) {
        init_control_vars();
        init_sectionQueues();
        dkernel_setPaused(1);
        for (const Move &m : moves) {
            dkernel_seek(m.from);
            demoSystem.seekFrame = 0;
            move(m.direction);
            EXPECT_EQ(demoSystem.runTime, m.to) << m.from << " by " << m.direction;
            EXPECT_EQ(demoSystem.seekFrame, m.to != m.from ? 1 : 0)
                << m.from << " by " << m.direction;
            EXPECT_EQ(demoSystem.paused, 1) << m.from << " by " << m.direction;
        }
        dkernel_setPaused(0);
    }
};

TEST_F(JumpTest, PageKeysGoToTheNearestSectionBoundaryInThePlayedRange) {
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 2, 6);
    rec.add("B", FADER, 4, 9);
    rec.add("C", FADER, 20, 30); /* its end lies past demo_end */
    rec.add("Out", FADER, 26, 28);
    demoSystem.demo_end = 25.0f;
    const std::vector<Move> moves = {
        {3.0f, 1, 4.0f},   {3.0f, -1, 2.0f},  /* inside a section */
        {4.0f, 1, 6.0f},   {4.0f, -1, 2.0f},  /* on a boundary */
        {9.0f, 1, 20.0f},  {0.0f, -1, 0.0f},  /* before the first */
        {0.5f, -1, 0.0f},  {20.0f, 1, 20.0f}, /* after the last */
        {24.0f, 1, 24.0f}, {24.0f, -1, 20.0f},
    };
    expect_moves(dkernel_jumpBoundary, moves);
}

TEST_F(JumpTest, FrameStepsWalkTheRecordingClockAndPauseFirst) {
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 0, 100);
    demoSystem.demo_start = 0.5f;
    const std::vector<Move> moves = {
        {1.5f, 1, 1.54f},  {1.5f, -1, 1.46f},   /* on a frame */
        {1.51f, 1, 1.54f}, {1.51f, -1, 1.5f},   /* between frames */
        {0.5f, -1, 0.5f},  {100.0f, 1, 100.0f}, /* at both ends */
    };
    expect_moves(dkernel_stepFrame, moves);

    /* Playing: the first step pauses. Steps from a frame never stand still
     * and land where the recording clock puts its frames. */
    demoSystem.record_fps = 30.0f;
    dkernel_seek(0.5f);
    ASSERT_EQ(demoSystem.paused, 0);
    for (int n = 1; n <= 300; n++) {
        dkernel_stepFrame(1);
        ASSERT_EQ(demoSystem.runTime, (float)(0.5 + n * (1.0 / 30.0))) << n;
    }
    EXPECT_EQ(demoSystem.paused, 1);
    for (int n = 299; n >= 0; n--) {
        dkernel_stepFrame(-1);
        ASSERT_EQ(demoSystem.runTime, (float)(0.5 + n * (1.0 / 30.0))) << n;
    }
    dkernel_setPaused(0);
}

TEST_F(JumpTest, BracketsGoToBarLinesOfTheGridAndDoNothingWithoutOne) {
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 0, 12);
    expect_moves(dkernel_jumpBar, {{3.0f, 1, 3.0f}, {3.0f, -1, 3.0f}});

    /* 120 beats a minute from 0.5 s: a bar line every 2 s from 0.5 */
    demoSystem.bpm = 120.0f;
    demoSystem.beat_offset = 0.5f;
    const std::vector<Move> moves = {
        {1.0f, 1, 2.5f},  {1.0f, -1, 0.5f},  /* between bar lines */
        {2.5f, 1, 4.5f},  {2.5f, -1, 0.5f},  /* on a bar line */
        {0.2f, -1, 0.0f}, {11.0f, 1, 12.0f}, /* lines beyond the played range */
    };
    expect_moves(dkernel_jumpBar, moves);
}

/* ---------------------------------------------------------------------------
 * Tracks
 * ------------------------------------------------------------------------- */

class SeekMusicTest : public SeekTest {
  protected:
    void SetUp() override {
        SeekTest::SetUp();
        sectionFunction[SOUND] = rec.realRow(SOUND);
        demoSystem.sound = 1;
        sound_initSilent();
    }
    void TearDown() override {
        sound_end();
        demoSystem.sound = 0;
        SeekTest::TearDown();
    }
    /* The left side of `seconds` of the mix. */
    static std::vector<int16_t> mixed(double seconds) {
        std::vector<int16_t> out((size_t)(seconds * TC_RATE) * 2);
        sound_mix(out.data(), (int)(out.size() / 2));
        return tc_left(out.data(), out.size() / 2);
    }
    Section *music(const char *label, float start, float end, const std::string &file) {
        Section *s = rec.add(label, SOUND, start, end);
        s->stringCount = 1;
        s->strings[0] = strdup(file.c_str());
        return s;
    }
    TempDir dir;
};

TEST_F(SeekMusicTest, EveryTrackThatBeganPlaysFromTheNewTimeMinusItsStart) {
    rec.add("L", LOADING, 0, 0.5f);
    /* An ended section whose music goes on, and a running one with a short
     * constant track that a seek can pass. */
    music("Timecode", 0, 1, std::string(FIXTURES_DIR) + "/sound/timecode.ogg");
    music("Level", 2, 10, dir.write("level.wav", tc_constantWav(6000, 2 * TC_RATE)));
    init_control_vars();
    init_sectionQueues();
    rec.frame(0.0f, 0.0f);
    EXPECT_EQ(sound_channels(), 1);

    dkernel_seek(3.0f);
    EXPECT_EQ(sound_channels(), 2);
    std::vector<int16_t> s = mixed(0.4);
    EXPECT_NEAR(tc_mean(s, 0, TC_SEGMENT), 6000.0, 200.0) << "the level track sounds";
    TcReading r = tc_trackTime(s, 0, 6000.0);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_NEAR(r.start, 3.0, (double)SOUND_BUFFER_FRAMES / TC_RATE);

    /* Past the level track's end (2 + 2 s): that one is silent, no failure. */
    dkernel_seek(4.5f);
    EXPECT_EQ(sound_channels(), 1);
    s = mixed(0.4);
    r = tc_trackTime(s, 0);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_NEAR(r.start, 4.5, (double)SOUND_BUFFER_FRAMES / TC_RATE);

    /* Back to the start: only the first section's music, from 0. */
    dkernel_seek(0.0f);
    EXPECT_EQ(sound_channels(), 1);
    r = tc_trackTime(mixed(0.4), 0);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_NEAR(r.start, 0.0, (double)SOUND_BUFFER_FRAMES / TC_RATE);
}

}  // namespace transport_test
