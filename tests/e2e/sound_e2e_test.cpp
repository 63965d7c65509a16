/*
 * The music through the real program: SDL's disk driver writes the mixed
 * output to a raw file (16-bit stereo at 44100 Hz), and the time-coded track
 * (tools/make_timecode_track.py: the pitch of segment k, 100 ms long, is
 * 300 + 20 k Hz) tells from the samples where in the track the output
 * started. Then the silent demo that sound 0 gives whatever the section
 * holds.
 */
#include "sound/sound.h"
#include "support/pixels.h"
#include "support/run_demo.h"
#include "support/timecode.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace sound_e2e_test {

static const double BUFFER_SECONDS = (double)SOUND_BUFFER_FRAMES / TC_RATE;

/* The output's frames: silence until the music starts, then the track.
 * `fixtures` are copied from the sound fixtures beside the track. With
 * `heard`, the run is stopped (SIGTERM, status 255) once the output written so
 * far satisfies it, or after a minute; `stillRunning` then tells whether the
 * program was still running when it was stopped. */
static std::vector<int16_t>
heard_run(const std::string &globals, const std::string &sound, DemoRun *run,
          const std::vector<std::string> &fixtures = {},
          const std::function<bool(const std::vector<int16_t> &)> &heard = nullptr,
          bool *stillRunning = nullptr) {
    DemoDir dir;
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    for (const std::string &name : fixtures)
        dir.copyFixture("sound/" + name, name);
    dir.write("script.txt", e2e_windowed() + "sound 1\nrecord 1\n" + globals +
                                e2e_loadingSection(dir, 0, 0.1f) + sound);
    std::string raw = dir.file("heard.raw");
    /* about 20 times real time: little silence while loading, plenty of music
     * while the frames run */
    std::vector<std::pair<std::string, std::string>> env = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}, {"SDL_DISKAUDIODELAY", "1"}};
    if (!heard) {
        *run = dir.run("script.txt", env);
        return tc_leftOfFile(raw);
    }
    *run = dir.runDriven("script.txt", env, [&](pid_t pid) {
        for (int tries = 0; tries < 600 && !heard(tc_leftOfFile(raw)); tries++)
            usleep(100000);
        /* still running: not a zombie that ended by itself */
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t paren = line.rfind(')');
        if (stillRunning)
            *stillRunning = paren != std::string::npos && paren + 2 < line.size() &&
                            line[paren + 2] != 'Z' && line[paren + 2] != 'X';
        kill(pid, SIGTERM);
    });
    return tc_leftOfFile(raw);
}

static void expect_playsOnFrom(const std::vector<int16_t> &s, const TcReading &r) {
    std::string why;
    EXPECT_TRUE(tc_playsOn(s, r, &why)) << why;
}

TEST(SoundHeard, MusicPlaysFromTheTrackStart) {
    DemoRun run;
    std::vector<int16_t> s =
        heard_run("record_fps 100\n", "[genSound]\nstart 0\nend 1.5\nstring track.ogg\n", &run);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t onset = tc_onset(s, SOUND_BUFFER_FRAMES);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";

    TcReading r = tc_trackTime(s, onset);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.segment, 0);
    EXPECT_NEAR(r.start, 0.0, BUFFER_SECONDS);
    expect_playsOnFrom(s, r);
}

TEST(SoundHeard, LateStartBeginsAtTheLocalTime) {
    DemoRun run;
    std::vector<int16_t> s = heard_run("record_fps 100\ndemo_start 12.5\n",
                                       "[genSound]\nstart 0\nend 14\nstring track.ogg\n", &run);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t onset = tc_onset(s, SOUND_BUFFER_FRAMES);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";

    TcReading r = tc_trackTime(s, onset);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.segment, 125);
    EXPECT_NEAR(r.start, 12.5, BUFFER_SECONDS);
    expect_playsOnFrom(s, r);
}

/* A restart replaces the music at a buffer's edge: the first edge after the
 * first start where segment 125 follows something else, with room for a
 * reading after it; 0 when there is none yet. */
static size_t heard_restart(const std::vector<int16_t> &s, size_t onset) {
    for (size_t edge = onset + 2 * TC_SEGMENT; edge + 3 * TC_SEGMENT < s.size();
         edge += SOUND_BUFFER_FRAMES)
        if (tc_segment(s, edge) == 125 && tc_segment(s, edge - TC_WINDOW) != 125)
            return edge;
    return 0;
}

/* A looping demo never ends by itself; the run is stopped once the output
 * holds a restart, however long loading took. */
TEST(SoundHeard, LoopingRestartBeginsAgainAtTheLocalTime) {
    DemoRun run;
    bool stillRunning = false;
    std::vector<int16_t> s = heard_run(
        "record_fps 100\ndemo_start 12.5\nloop 1\n",
        "[genSound]\nstart 0\nend 12.8\nstring track.ogg\n", &run, {},
        [](const std::vector<int16_t> &so_far) {
            size_t onset = tc_onset(so_far, SOUND_BUFFER_FRAMES);
            return onset < so_far.size() && heard_restart(so_far, onset) != 0;
        },
        &stillRunning);
    EXPECT_TRUE(stillRunning) << run.err;
    EXPECT_FALSE(run.timedOut);
    size_t onset = tc_onset(s, SOUND_BUFFER_FRAMES);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";
    TcReading first = tc_trackTime(s, onset);
    ASSERT_TRUE(first.ok) << first.why;
    ASSERT_NEAR(first.start, 12.5, BUFFER_SECONDS);

    size_t restart = heard_restart(s, onset);
    ASSERT_NE(restart, 0u) << "no restart heard in " << s.size() << " frames";
    TcReading again = tc_trackTime(s, restart);
    ASSERT_TRUE(again.ok) << again.why;
    EXPECT_NEAR(again.start, 12.5, BUFFER_SECONDS);
}

TEST(SoundHeard, EveryFormatStartedLatePlaysFromTheLocalTime) {
    for (const char *name : {"timecode.wav", "timecode.flac", "timecode.mp3", "timecode.opus"}) {
        DemoRun run;
        std::vector<int16_t> s = heard_run(
            "record_fps 100\ndemo_start 1.25\n",
            std::string("[genSound]\nstart 0\nend 2\nstring ") + name + "\n", &run, {name});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        size_t onset = tc_onset(s, SOUND_BUFFER_FRAMES);
        ASSERT_LT(onset, s.size()) << name << ": no sound in " << s.size() << " frames";
        TcReading r = tc_trackTime(s, onset);
        ASSERT_TRUE(r.ok) << name << ": " << r.why;
        EXPECT_EQ(r.segment, 12) << name;
        EXPECT_NEAR(r.start, 1.25, BUFFER_SECONDS) << name;
        expect_playsOnFrom(s, r);
    }
}

/* Two sections with the same start, the WAV click and the same click in
 * another file: the clicks must coincide (within 1 ms), so the loud part of
 * the output is no longer than one click and that millisecond. */
TEST(SoundHeard, ClicksOfEveryFormatLandWithTheWav) {
    const size_t click = TC_RATE * 3 / 1000, ms = TC_RATE / 1000;
    for (const char *name :
         {"click-lame.mp3", "click-ffmpeg.mp3", "click.ogg", "click.opus", "click.flac"}) {
        DemoRun run;
        std::vector<int16_t> s = heard_run("record_fps 100\n",
                                           std::string("[genSound]\nstart 0\nend 0.5\n"
                                                       "string click.wav\n"
                                                       "[genSound]\nstart 0\nend 0.5\nstring ") +
                                               name + "\n",
                                           &run, {"click.wav", name});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        int peak = 0;
        for (int16_t v : s)
            peak = std::max(peak, std::abs((int)v));
        ASSERT_GT(peak, 8000) << name << ": no click heard";
        size_t first = s.size(), last = 0;
        for (size_t i = 0; i < s.size(); i++)
            if (std::abs((int)s[i]) >= peak / 4) {
                first = std::min(first, i);
                last = i;
            }
        EXPECT_LE(last - first, click + ms)
            << name << ": clicks " << (last - first) << " frames apart";
    }
}

/* A second section adds a constant level under the time-coded music: the
 * output's mean rises by it, and the music still reads around it. */
TEST(SoundHeard, OverlappingSectionsSoundTogether) {
    DemoDir dir;
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    dir.write("level.wav", tc_constantWav(6000, 2 * TC_RATE));
    dir.write("script.txt", e2e_windowed() + "sound 1\nrecord 1\nrecord_fps 100\n" +
                                e2e_loadingSection(dir, 0, 0.1f) +
                                "[genSound]\nstart 0\nend 3\nstring track.ogg\n"
                                "[genSound]\nstart 0.5\nend 1\nstring level.wav\n");
    DemoRun run = dir.run("script.txt", {{"SDL_AUDIODRIVER", "disk"},
                                         {"SDL_DISKAUDIOFILE", dir.file("heard.raw")},
                                         {"SDL_DISKAUDIODELAY", "1"}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<int16_t> s = tc_leftOfFile(dir.file("heard.raw"));
    size_t onset = tc_onset(s, SOUND_BUFFER_FRAMES);
    ASSERT_LT(onset, s.size());

    /* The level comes in at a buffer's edge. */
    size_t both = s.size();
    for (size_t edge = onset; edge + 3 * TC_SEGMENT < s.size(); edge += SOUND_BUFFER_FRAMES)
        if (tc_mean(s, edge, SOUND_BUFFER_FRAMES) > 3000.0) {
            both = edge;
            break;
        }
    ASSERT_LT(both, s.size()) << "the second track was never heard";
    EXPECT_NEAR(tc_mean(s, both, TC_SEGMENT), 6000.0, 300.0);
    TcReading r = tc_trackTime(s, both, 6000.0);
    ASSERT_TRUE(r.ok) << "the first track under the second: " << r.why;
    EXPECT_GT(r.start, 0.0);
}

/* With sound off the section checks nothing: a missing file plays silently,
 * and no output is opened. The section's failures with sound on are checked
 * in process (tests/unit/sound_section_test.cpp). */
TEST(SoundOff, ChecksNothingAndStaysSilent) {
    DemoDir dir;
    dir.write("script.txt", e2e_windowed() + e2e_recording(dir, 20) +
                                e2e_loadingSection(dir, 0, 0.1f) +
                                "[genSound]\nstart 0\nend 0.2\nstring absent.ogg\n");
    DemoRun run = dir.run(
        "script.txt", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.file("heard.raw")}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir.has("heard.raw")) << "output opened";
}

/* A demo_start past the music's end stops the play at the section's start,
 * and the check reports it at the section's line; inside the music both go
 * on. */
TEST(SoundFault, AStartPastTheMusicsEndStopsThePlayAndTheCheckSaysSo) {
    const std::string message = "An invalid parameter was passed to this function";
    for (const char *start : {"3", "1"}) {
        SCOPED_TRACE(start);
        bool past = std::string(start) == "3"; /* the track lasts 2 s */
        DemoDir dir;
        dir.copyFixture("sound/timecode.wav", "track.wav");
        std::string script = e2e_windowed() + "sound 1\ndemo_start " + start +
                             "\ndemo_end 3.1\n" + e2e_loadingSection(dir, 0, 0.1f);
        int line = (int)std::count(script.begin(), script.end(), '\n') + 1;
        script += "[genSound]\nstart 0\nend 10\nstring track.wav\n";
        dir.write("s.txt", script);

        DemoRun run = dir.run("s.txt", {{"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(run.status, past ? 255 : 0) << run.err;
        if (past) {
            EXPECT_EQ(run.err, "s.txt:" + std::to_string(line) + ": in [genSound], start 0 s:\n" +
                                   message);
        }

        run = dir.runArgs({"--check", "s.txt"});
        EXPECT_EQ(run.status, past ? 255 : 0) << run.err;
        EXPECT_EQ(run.err, past ? "s.txt:" + std::to_string(line) + ": " + message + "\n" : "");
    }
}

/* A track that does not decode stops the play at load, with its section
 * named and the message and status it always had, though it decodes on a
 * worker while the sections after it load (a large picture here): no frame
 * is drawn. --check reports it at the section's line. */
TEST(SoundFault, ATrackThatDoesNotDecodeStopsTheLoadWithItsMessage) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/sound/timecode.ogg", std::ios::binary);
    std::stringstream track;
    track << in.rdbuf();
    std::ifstream nine(std::string(FIXTURES_DIR) + "/sound/ch9.wav", std::ios::binary);
    std::stringstream nineChannels;
    nineChannels << nine.rdbuf();
    struct Case {
        const char *file;
        std::string data;
        std::string message;
    };
    const Case cases[] = {
        {"broken.ogg", track.str().substr(0, 200), "Error loading file"},
        {"notes.ogg", "These are notes, not music.\n", "Unknown file format"},
        {"nine.wav", nineChannels.str(),
         "nine.wav: more than 8 channels, the limit of a music track\nError loading file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        DemoDir dir;
        dir.write(c.file, c.data);
        tga_write(dir.file("large.tga"), 1024, 1024,
                  std::vector<Rgb>(1024 * 1024, Rgb{200, 100, 50, 255}));
        std::string script = e2e_windowed() + e2e_recording(dir, 10) + "sound 1\n" +
                             e2e_loadingSection(dir, 0, 0.1f);
        int line = (int)std::count(script.begin(), script.end(), '\n') + 1;
        script += "[genSound]\nstart 0\nend 2\nstring " + std::string(c.file) + "\n";
        for (int i = 0; i < 4; i++)
            script += "[genBackground]\nstart 0.5\nend 1\nstring large.tga\n"
                      "param 1 1 2 1 7 0 0\n";
        dir.write("s.txt", script);

        DemoRun run = dir.run("s.txt", {{"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err,
                  "s.txt:" + std::to_string(line) + ": in [genSound], start 0 s:\n" + c.message);
        EXPECT_TRUE(dir.tgaFiles().empty());

        run = dir.runArgs({"--check", "s.txt"});
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err, "s.txt:" + std::to_string(line) + ": " + c.message + "\n");
    }
}

}  // namespace sound_e2e_test
