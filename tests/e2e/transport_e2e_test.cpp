/*
 * The author's transport through the real program: keys typed with xdotool,
 * the printed times read back, and the music heard through SDL's disk
 * driver (about real time). The time-coded track tells where the music
 * stands after each pause; while paused the output is silent, so every
 * silence in the output marks one pause. Then the reload key and the command
 * line's played range (its bad options are checked in process, in
 * tests/unit/script_test.cpp).
 */
#include "sound/sound.h"
#include "support/pattern.h"
#include "support/run_demo.h"
#include "support/timecode.h"
#include "support/xkeys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace transport_e2e_test {

static const double BUFFER_SECONDS = (double)SOUND_BUFFER_FRAMES / TC_RATE;

/* The time-coded track from 0 to 14 under a loading screen to 30. */
static std::string music_demo(const DemoDir &dir, const std::string &extra = "") {
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    return e2e_titleLine() + e2e_windowed() + "sound 1\n" + extra + e2e_loadingSection(dir, 0, 30) +
           "[genSound]\nstart 0\nend 14\nstring track.ogg\n";
}

static std::vector<std::pair<std::string, std::string>> disk_audio(const DemoDir &dir) {
    return {{"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", dir.file("heard.raw")},
            {"SDL_DISKAUDIODELAY", "23"}}; /* one buffer's worth: about real time */
}

/* Waits until the disk output holds music: loading is over and the timeline
 * runs. */
static void wait_for_music(const std::string &raw) {
    EXPECT_TRUE(e2e_waitFor([&raw] {
        for (int16_t sample : tc_leftOfFile(raw))
            if (abs(sample) > 64)
                return true;
        return false;
    })) << "no music in "
        << raw << " within a minute";
}

struct Gap {
    size_t start; /* first silent frame */
    size_t end;   /* the buffer edge where the sound comes back */
};

/* Silences of at least four buffers after the music has begun. */
static std::vector<Gap> silent_gaps(const std::vector<int16_t> &s) {
    std::vector<Gap> gaps;
    size_t at = tc_onset(s, SOUND_BUFFER_FRAMES);
    while (at < s.size()) {
        size_t quiet = at;
        while (quiet < s.size() && abs(s[quiet]) > 64)
            quiet++;
        size_t loud = quiet;
        while (loud < s.size() && abs(s[loud]) <= 64)
            loud++;
        if (loud >= s.size())
            break;
        if (loud - quiet >= 4 * SOUND_BUFFER_FRAMES)
            gaps.push_back({quiet, loud - loud % SOUND_BUFFER_FRAMES});
        at = loud;
    }
    return gaps;
}

/* Waits until the disk output ends in silence of eight buffers: the pause
 * has reached the output. */
static void wait_for_silence(const std::string &raw) {
    EXPECT_TRUE(e2e_waitFor([&raw] {
        std::vector<int16_t> s = tc_leftOfFile(raw);
        size_t quiet = 0;
        while (quiet < s.size() && abs(s[s.size() - 1 - quiet]) <= 64)
            quiet++;
        return quiet >= 8 * SOUND_BUFFER_FRAMES;
    })) << "no silence in "
        << raw << " within a minute";
}

/* Waits until the disk output holds `pauses` silences and half a second of
 * music after the last: enough to read where the music went on. */
static void wait_for_resumed(const std::string &raw, size_t pauses) {
    EXPECT_TRUE(e2e_waitFor([&raw, pauses] {
        std::vector<int16_t> s = tc_leftOfFile(raw);
        std::vector<Gap> gaps = silent_gaps(s);
        return gaps.size() >= pauses && s.size() >= gaps.back().end + TC_RATE / 2;
    })) << "the music did not go on after pause "
        << pauses;
}

TEST(Transport, PauseHoldsTheTimeAndTheMusicWhichGoesOnFromThePausedSample) {
    DemoDir dir;
    dir.write("s.txt", music_demo(dir));
    DemoRun run = dir.runDriven("s.txt", disk_audio(dir), [&dir](pid_t) {
        e2e_typeKeys("a");
        wait_for_music(dir.file("heard.raw"));
        e2e_typeKeys("p t a t");
        wait_for_silence(dir.file("heard.raw"));
        e2e_typeKeys("p");
        wait_for_resumed(dir.file("heard.raw"), 1);
        e2e_typeKeys("t Escape");
    });
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<double> times = printed_times(run.out);
    ASSERT_EQ(times.size(), 3u) << run.out;
    EXPECT_EQ(times[0], times[1]) << "the clock moved while paused";
    EXPECT_GT(times[2], times[1]);

    std::vector<int16_t> s = tc_leftOfFile(dir.file("heard.raw"));
    std::vector<Gap> gaps = silent_gaps(s);
    ASSERT_EQ(gaps.size(), 1u) << "one pause, one silence";
    const Gap &gap = gaps[0];
    ASSERT_GT(gap.start, (size_t)(0.35 * TC_RATE));
    TcReading before = tc_trackTime(s, gap.start - (size_t)(0.35 * TC_RATE));
    ASSERT_TRUE(before.ok) << before.why;
    TcReading after = tc_trackTime(s, gap.end);
    ASSERT_TRUE(after.ok) << after.why;
    EXPECT_NEAR(after.start, before.start + 0.35, BUFFER_SECONDS);
}

/* Seeks while paused, the time printed before and after each: each resume
 * plays the music from the time after, since the section starts at 0. */
TEST(Transport, SeeksMoveTheTimeAndTheMusicWithinThePlayedRange) {
    DemoDir dir;
    dir.write("s.txt", music_demo(dir));
    DemoRun run = dir.runDriven(
        "s.txt", disk_audio(dir),
        [&dir](pid_t) {
            e2e_typeKeys("a");
            wait_for_music(dir.file("heard.raw"));
            size_t pauses = 0;
            for (const char *seek : {"Up", "Down", "Right", "Left", "Home t Left"}) {
                e2e_typeKeys(std::string("p t ") + seek + " t p");
                wait_for_resumed(dir.file("heard.raw"), ++pauses);
            }
            e2e_typeKeys("Escape");
        },
        90);
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<double> t = printed_times(run.out);
    ASSERT_EQ(t.size(), 11u) << run.out;
    SCOPED_TRACE(run.out);
    EXPECT_NEAR(t[1], t[0] + 10.0, 1e-4) << "Up";
    EXPECT_NEAR(t[3], t[2] - 10.0, 1e-4) << "Down";
    EXPECT_NEAR(t[5], t[4] + 1.0, 1e-4) << "Right";
    EXPECT_NEAR(t[7], t[6] - 1.0, 1e-4) << "Left";
    EXPECT_EQ(t[9], 0.0) << "Home";
    EXPECT_EQ(t[10], 0.0) << "Left stops at demo_start";

    std::vector<int16_t> s = tc_leftOfFile(dir.file("heard.raw"));
    std::vector<Gap> gaps = silent_gaps(s);
    ASSERT_EQ(gaps.size(), 5u) << "five pauses, five silences";
    const double resumed[] = {t[1], t[3], t[5], t[7], t[10]};
    for (size_t i = 0; i < gaps.size(); i++) {
        TcReading r = tc_trackTime(s, gaps[i].end);
        ASSERT_TRUE(r.ok) << "resume " << i << ": " << r.why;
        EXPECT_NEAR(r.start, resumed[i], BUFFER_SECONDS) << "resume " << i;
    }
}

/* ---------------------------------------------------------------------------
 * Reload
 * ------------------------------------------------------------------------- */

TEST(Transport, ReloadGoesOnAtTheSameTimeWithTheNewScript) {
    DemoDir dir;
    std::string demo = music_demo(dir);
    dir.write("s.txt", demo);
    const DemoDir *where = &dir;
    std::string raw = dir.file("heard.raw");
    DemoRun run = dir.runDriven("s.txt", disk_audio(dir), [where, demo, raw](pid_t) {
        e2e_typeKeys("a");
        wait_for_music(raw);
        e2e_typeKeys("p t");
        /* A script that no longer reads: reported, and the demo goes on. */
        where->write("s.txt", demo + "[noSuchType]\n");
        e2e_typeKeys("r t");
        ASSERT_TRUE(where->waitForError("going on with the old one"));
        /* The new script prints the score at the end; the new run's output
         * file shows when its timeline runs (resumed first: a reload keeps
         * the pause). */
        where->write("s.txt", "bench 1\n" + demo);
        unlink(raw.c_str());
        e2e_typeKeys("p r");
        wait_for_music(raw);
        e2e_typeKeys("t Escape");
    });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Script: unknown section 'noSuchType', line"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Reload: the script 's.txt' has faults"), std::string::npos) << run.err;

    std::vector<double> t = printed_times(run.out);
    ASSERT_EQ(t.size(), 3u) << run.out;
    EXPECT_EQ(t[1], t[0]) << "a failed reload leaves the paused demo as it was";
    EXPECT_GE(t[2], t[1]) << "the reloaded demo goes on from where it was";
    EXPECT_LT(t[2], t[1] + 30.0);
    EXPECT_TRUE(pattern_found(run.out, "Score: [0-9]+\\.[0-9]{2}$")) << run.out;
}

/* ---------------------------------------------------------------------------
 * Command line
 * ------------------------------------------------------------------------- */

TEST(CommandLine, StartAndEndOverrideTheScriptForOneRun) {
    DemoDir byScript;
    byScript.write("s.txt", e2e_windowed() + e2e_recording(byScript, 10) +
                                "demo_start 2\ndemo_end 2.45\n" +
                                e2e_loadingSection(byScript, 0, 30));
    DemoRun reference = byScript.run("s.txt");
    ASSERT_EQ(reference.status, 0) << reference.err;

    DemoDir byOptions;
    byOptions.write("-s.txt", e2e_windowed() + e2e_recording(byOptions, 10) +
                                  "demo_start 7\ndemo_end 9\n" +
                                  e2e_loadingSection(byOptions, 0, 30));
    DemoRun run = byOptions.runArgs({"--start", "2", "--end", "2.45", "--", "-s.txt", "ignored"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(byScript.tgaFiles().size(), 1u);
    EXPECT_EQ(byOptions.tgaFiles().size(), byScript.tgaFiles().size());
}

}  // namespace transport_e2e_test
