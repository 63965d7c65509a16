/*
 * sound_section_test.cpp - the sound track section `genSound` in process, on
 * SDL's silent "dummy" output: the inputs its load refuses (the file at
 * once, its decoding when the kernel asks for the music after loading) and
 * the start past the music's end that its init refuses, each with its
 * message, with and without the prefetch before the window; with sound off,
 * none of them checked.
 */
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "sections/gensound.h"
#include "sound/sound.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/section_kit.h"
#include "support/temp_dir.h"
#include "support/timecode.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace sound_section_test {

namespace {

struct SoundCase {
    const char *name;
    std::vector<std::string> strings; /* file names in the scratch folder */
    float start;                      /* local time of the init */
    const char *message;              /* "{dir}" stands for the scratch folder */
    const char *stage; /* where it stops: "load", "decode" (asked for after loading), "init" */
};

/* The time-coded track is 14 s long. */
const SoundCase soundCases[] = {
    {"playable", {"track.ogg"}, 12.5f, "", ""},
    {"start past the end",
     {"track.ogg"},
     20,
     "An invalid parameter was passed to this function",
     "init"},
    {"start at the very end",
     {"track.ogg"},
     14,
     "An invalid parameter was passed to this function",
     "init"},
    {"not music", {"notes.txt"}, 0, "Unknown file format", "decode"},
    {"broken Ogg file", {"broken.ogg"}, 0, "Error loading file", "decode"},
    {"missing file", {"absent.ogg"}, 0, "File '{dir}/absent.ogg' not found", "load"},
    {"folder", {"music"}, 0, "File '{dir}/music' not found", "load"},
    {"no string", {}, 0, "One string needed in sound", "load"},
    {"two strings", {"track.ogg", "track.ogg"}, 0, "One string needed in sound", "load"},
    {"nine channels",
     {"nine.wav"},
     0,
     "{dir}/nine.wav: more than 8 channels, the limit of a music track\nError loading file",
     "decode"},
    {"a file over 1 GiB",
     {"huge.wav"},
     0,
     "{dir}/huge.wav: larger than 1024 MB, the limit of a music file\nError loading file",
     "load"},
    {"header says 30 min and a frame",
     {"long.flac"},
     0,
     "{dir}/long.flac: longer than 30 minutes, the limit of a music track\nError loading file",
     "decode"},
};

class SoundSectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string track = sound_fixture("timecode.ogg");
        dir.write("track.ogg", track);
        dir.write("broken.ogg", track.substr(0, 200));
        dir.write("nine.wav", sound_fixture("ch9.wav"));
        /* sparse: refused from its size, before any of it is read */
        dir.write("huge.wav", "RIFF");
        EXPECT_EQ(truncate(dir.file("huge.wav").c_str(), (1L << 30) + 1), 0);
        dir.write("long.flac",
                  tc_flacStating(sound_fixture("click.flac"), 30ull * 60 * TC_RATE + 1));
        dir.write("notes.txt", "These are notes, not music.\n");
        mkdir(dir.file("music").c_str(), 0755);
        saved = demoSystem;
        demoSystem.seeking = 0;
    }
    void TearDown() override {
        demoSystem = saved;
    }

    /* The load, the wait for its decode that the kernel makes after
     * loading, then the init at `c.start`: the first fatal message and the
     * stage that gave it, or "" and "". */
    std::pair<std::string, std::string> play(const SoundCase &c, bool prefetch = false) {
        TestSection section("genSound", 0, 30);
        for (const std::string &name : c.strings)
            section.string(dir.file(name));
        if (prefetch) {
            mySection = &section.section;
            EXPECT_EQ(fatal_message(prefetch_genSound), "") << "the prefetch raises no fault";
        }
        std::pair<std::string, std::string> stopped = {section.load(), "load"};
        if (stopped.first.empty())
            stopped = {fatal_message([&] { dkernel_finishLoad(&section.section); }), "decode"};
        if (stopped.first.empty())
            stopped = {fatal_message([&] { section.init(c.start); }), "init"};
        if (stopped.first.empty())
            stopped.second = "";
        sound_end(); /* releases the section's record while the section lives */
        return stopped;
    }

    TempDir dir;
    DemoSystem saved;
};

TEST_F(SoundSectionTest, SoundOnRefusesWhatCannotPlayWithItsMessage) {
    demoSystem.sound = 1;
    for (bool prefetch : {false, true})
        for (const SoundCase &c : soundCases) {
            sound_init();
            std::string expected = c.message;
            std::string::size_type at = expected.find("{dir}");
            if (at != std::string::npos)
                expected.replace(at, 5, dir.path);
            EXPECT_EQ(play(c, prefetch), std::make_pair(expected, std::string(c.stage)))
                << c.name << (prefetch ? ", prefetched" : "");
        }
}

/* The decoding that the prefetch began is the one load takes: the file can
 * be gone by then. */
TEST_F(SoundSectionTest, LoadTakesOverThePrefetchedDecoding) {
    demoSystem.sound = 1;
    sound_init();
    TestSection section("genSound", 0, 30);
    section.string(dir.file("track.ogg"));
    mySection = &section.section;
    prefetch_genSound();
    ASSERT_EQ(unlink(dir.file("track.ogg").c_str()), 0);
    EXPECT_EQ(section.load(), "");
    EXPECT_EQ(fatal_message([&] { dkernel_finishLoad(&section.section); }), "");
    SoundStream *stream = genSound_stream(&section.section);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_streamFrames(stream), (int64_t)14 * sound_rate());
    sound_end();
}

TEST_F(SoundSectionTest, SoundOffChecksNothing) {
    demoSystem.sound = 0;
    for (bool prefetch : {false, true})
        for (const SoundCase &c : soundCases)
            EXPECT_EQ(play(c, prefetch).first, "") << c.name;
}

} // namespace

}  // namespace sound_section_test
