/*
 * The music through the real program: SDL's disk driver writes the mixed
 * output to a raw file (16-bit stereo at 44100 Hz), and the time-coded track
 * (tools/make_timecode_track.py: the pitch of segment k, 100 ms long, is
 * 300 + 20 k Hz) tells from the samples where in the track the output
 * started. Then the sound track section's failures, and the silent demo that
 * sound 0 gives whatever the section holds.
 */
#include "sound/sound.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

static const int RATE = 44100;
static const int SEGMENT = RATE / 10; /* frames per pitch step */
static const int WINDOW = RATE / 50;  /* 20 ms to read a pitch */
static const double BUFFER_SECONDS = (double)SOUND_BUFFER_FRAMES / RATE;

static std::vector<int16_t> heard_left(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string bytes = data.str();
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        left.push_back((int16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8)));
    return left;
}

/* Frequency from the zero crossings in [from, from + count); 0 if too few. */
static double heard_pitch(const std::vector<int16_t> &s, size_t from, size_t count) {
    double first = 0.0, last = 0.0;
    int crossings = 0;
    for (size_t i = from; i + 1 < from + count && i + 1 < s.size(); i++) {
        int a = s[i], b = s[i + 1];
        if ((a <= 0 && b > 0) || (a >= 0 && b < 0)) {
            double at = (double)i + (double)a / (a - b);
            if (crossings++ == 0)
                first = at;
            last = at;
        }
    }
    if (crossings < 3 || last <= first)
        return 0.0;
    return (crossings - 1) / 2.0 / ((last - first) / RATE);
}

static double segment_hz(int k) {
    return 300.0 + 20.0 * k;
}

/* The track segment sounding in [from, from + WINDOW), or -1. */
static int heard_segment(const std::vector<int16_t> &s, size_t from) {
    double hz = heard_pitch(s, from, WINDOW);
    int k = (int)lround((hz - 300.0) / 20.0);
    return k >= 0 && fabs(hz - segment_hz(k)) < 5.0 ? k : -1;
}

/* The edge of the mixing buffer where the sound begins: music starts only
 * there, and its first samples may be near zero. */
static size_t heard_onset(const std::vector<int16_t> &s) {
    for (size_t i = 0; i < s.size(); i++)
        if (abs(s[i]) > 64)
            return i - i % SOUND_BUFFER_FRAMES;
    return s.size();
}

struct Reading {
    bool ok = false;
    std::string why;
    double start = 0.0; /* track time at the reading's first frame */
    size_t step = 0;    /* the first pitch step after it */
    int segment = -1;   /* the segment before that step */
};

/* Where in the track the sound from `at` on was taken: the segment from the
 * pitch right there, the exact time from where the next step falls. */
static Reading heard_trackTime(const std::vector<int16_t> &s, size_t at) {
    Reading r;
    if (at + 3 * SEGMENT > s.size()) {
        r.why = "less than 300 ms captured after frame " + std::to_string(at);
        return r;
    }
    r.segment = heard_segment(s, at);
    if (r.segment < 0) {
        r.why = "no track pitch at frame " + std::to_string(at);
        return r;
    }
    double middle = (segment_hz(r.segment) + segment_hz(r.segment + 1)) / 2.0;
    for (size_t w = at; w + WINDOW < at + 2 * SEGMENT; w += RATE / 1000) {
        if (heard_pitch(s, w, WINDOW) > middle) {
            r.step = w + WINDOW / 2;
            r.start = (r.segment + 1) * 0.1 - (double)(r.step - at) / RATE;
            r.ok = true;
            return r;
        }
    }
    r.why = "no pitch step after frame " + std::to_string(at);
    return r;
}

/* The output's frames: silence until the music starts, then the track. With
 * `heard`, the run is stopped (SIGTERM, a quit) once the output written so
 * far satisfies it, or after a minute; `stillRunning` then tells whether the
 * program was still running when it was stopped. */
static std::vector<int16_t>
heard_run(const std::string &globals, const std::string &sound, DemoRun *run,
          const std::function<bool(const std::vector<int16_t> &)> &heard = nullptr,
          bool *stillRunning = nullptr) {
    DemoDir dir;
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    dir.write("script.txt", e2e_windowed() + "sound 1\nrecord 1\n" + globals +
                                e2e_loadingSection(dir, 0, 0.1f) + sound);
    std::string raw = dir.file("heard.raw");
    /* about 20 times real time: little silence while loading, plenty of music
     * while the frames run */
    std::vector<std::pair<std::string, std::string>> env = {
        {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}, {"SDL_DISKAUDIODELAY", "1"}};
    if (!heard) {
        *run = dir.run("script.txt", env);
        return heard_left(raw);
    }
    *run = dir.runDriven("script.txt", env, [&](pid_t pid) {
        for (int tries = 0; tries < 600 && !heard(heard_left(raw)); tries++)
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
    return heard_left(raw);
}

static void expect_playsOnFrom(const std::vector<int16_t> &s, const Reading &r) {
    for (int j = 0; j < 3; j++) {
        size_t middle = r.step + (size_t)j * SEGMENT + SEGMENT / 2 - WINDOW / 2;
        if (middle + WINDOW > s.size())
            break;
        EXPECT_EQ(heard_segment(s, middle), r.segment + 1 + j) << "segment " << j << " after";
    }
}

TEST(SoundHeard, MusicPlaysFromTheTrackStart) {
    DemoRun run;
    std::vector<int16_t> s =
        heard_run("record_fps 100\n", "[genSound]\nstart 0\nend 1.5\nstring track.ogg\n", &run);
    ASSERT_EQ(run.status, 0) << run.err;
    size_t onset = heard_onset(s);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";

    Reading r = heard_trackTime(s, onset);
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
    size_t onset = heard_onset(s);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";

    Reading r = heard_trackTime(s, onset);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.segment, 125);
    EXPECT_NEAR(r.start, 12.5, BUFFER_SECONDS);
    expect_playsOnFrom(s, r);
}

/* A restart replaces the music at a buffer's edge: the first edge after the
 * first start where segment 125 follows something else, with room for a
 * reading after it; 0 when there is none yet. */
static size_t heard_restart(const std::vector<int16_t> &s, size_t onset) {
    for (size_t edge = onset + 2 * SEGMENT; edge + 3 * SEGMENT < s.size();
         edge += SOUND_BUFFER_FRAMES)
        if (heard_segment(s, edge) == 125 && heard_segment(s, edge - WINDOW) != 125)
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
        "[genSound]\nstart 0\nend 12.8\nstring track.ogg\n", &run,
        [](const std::vector<int16_t> &so_far) {
            size_t onset = heard_onset(so_far);
            return onset < so_far.size() && heard_restart(so_far, onset) != 0;
        },
        &stillRunning);
    EXPECT_TRUE(stillRunning) << run.err;
    EXPECT_FALSE(run.timedOut);
    size_t onset = heard_onset(s);
    ASSERT_LT(onset, s.size()) << "no sound in " << s.size() << " frames";
    Reading first = heard_trackTime(s, onset);
    ASSERT_TRUE(first.ok) << first.why;
    ASSERT_NEAR(first.start, 12.5, BUFFER_SECONDS);

    size_t restart = heard_restart(s, onset);
    ASSERT_NE(restart, 0u) << "no restart heard in " << s.size() << " frames";
    Reading again = heard_trackTime(s, restart);
    ASSERT_TRUE(again.ok) << again.why;
    EXPECT_NEAR(again.start, 12.5, BUFFER_SECONDS);
}

struct SoundFailure {
    const char *name;
    const char *globals;
    const char *section;
    const char *message;
};

static const SoundFailure soundFailures[] = {
    {"seek past the end", "demo_start 20\n", "[genSound]\nstart 0\nend 20.2\nstring track.ogg\n",
     "An invalid parameter was passed to this function"},
    {"seek to the very end", "demo_start 14\n", "[genSound]\nstart 0\nend 14.2\nstring track.ogg\n",
     "An invalid parameter was passed to this function"},
    {"not music", "", "[genSound]\nstart 0\nend 0.2\nstring notes.txt\n", "Unknown file format"},
    {"broken Ogg file", "", "[genSound]\nstart 0\nend 0.2\nstring broken.ogg\n",
     "Error loading file"},
    {"missing file", "", "[genSound]\nstart 0\nend 0.2\nstring absent.ogg\n",
     "File 'absent.ogg' not found"},
    {"folder", "", "[genSound]\nstart 0\nend 0.2\nstring music\n", "File 'music' not found"},
    {"no string", "", "[genSound]\nstart 0\nend 0.2\n", "One string needed in sound"},
    {"two strings", "", "[genSound]\nstart 0\nend 0.2\nstring track.ogg\nstring track.ogg\n",
     "One string needed in sound"},
};

static void write_soundCase(const DemoDir &dir, const SoundFailure &c, const char *sound) {
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    std::ifstream in(dir.file("track.ogg"), std::ios::binary);
    std::string track((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dir.write("broken.ogg", track.substr(0, 200));
    dir.write("notes.txt", "These are notes, not music.\n");
    dir.write("video/.keep", ""); /* the fixed clock, without the warning of no folder */
    dir.write("music/readme.txt", "a folder\n");
    dir.write("script.txt", e2e_windowed() + sound + "record 1\nrecord_fps 20\n" + c.globals +
                                e2e_loadingSection(dir, 0, 0.1f) + c.section);
}

TEST(SoundFailures, StopWithTheirMessage) {
    for (const SoundFailure &c : soundFailures) {
        DemoDir dir;
        write_soundCase(dir, c, "sound 1\n");
        DemoRun run = dir.run("script.txt");
        EXPECT_EQ(run.status, 255) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
    }
}

TEST(SoundFailures, SoundOffChecksNothingAndStaysSilent) {
    for (const SoundFailure &c : soundFailures) {
        DemoDir dir;
        write_soundCase(dir, c, "");
        DemoRun run = dir.run("script.txt", {{"SDL_AUDIODRIVER", "disk"},
                                             {"SDL_DISKAUDIOFILE", dir.file("heard.raw")}});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        struct stat info;
        EXPECT_NE(stat(dir.file("heard.raw").c_str(), &info), 0) << c.name << ": output opened";
    }
}
