/*
 * sound_section_test.cpp - the sound track section `genSound` in process, on
 * SDL's silent "dummy" output: the inputs its load refuses and the start past
 * the music's end that its init refuses, each with its message; and with
 * sound off, none of them checked.
 */
#include "kernel/demo.h"
#include "sound/sound.h"
#include "support/fatal.h"
#include "support/section_kit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SoundCase {
    const char *name;
    std::vector<std::string> strings; /* file names in the scratch folder */
    float start;                      /* local time of the init */
    const char *message;              /* "{dir}" stands for the scratch folder */
};

/* The time-coded track is 14 s long. */
const SoundCase soundCases[] = {
    {"playable", {"track.ogg"}, 12.5f, ""},
    {"start past the end", {"track.ogg"}, 20, "An invalid parameter was passed to this function"},
    {"start at the very end",
     {"track.ogg"},
     14,
     "An invalid parameter was passed to this function"},
    {"not music", {"notes.txt"}, 0, "Unknown file format"},
    {"broken Ogg file", {"broken.ogg"}, 0, "Error loading file"},
    {"missing file", {"absent.ogg"}, 0, "File '{dir}/absent.ogg' not found"},
    {"folder", {"music"}, 0, "File '{dir}/music' not found"},
    {"no string", {}, 0, "One string needed in sound"},
    {"two strings", {"track.ogg", "track.ogg"}, 0, "One string needed in sound"},
};

class SoundSectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::ifstream in(std::string(FIXTURES_DIR) + "/sound/timecode.ogg", std::ios::binary);
        std::stringstream track;
        track << in.rdbuf();
        dir.write("track.ogg", track.str());
        dir.write("broken.ogg", track.str().substr(0, 200));
        dir.write("notes.txt", "These are notes, not music.\n");
        mkdir(dir.file("music").c_str(), 0755);
        saved = demoSystem;
        demoSystem.seeking = 0;
    }
    void TearDown() override {
        demoSystem = saved;
    }

    /* The load, then the init at `c.start` when it loaded: the first fatal
     * message, or "". */
    std::string play(const SoundCase &c) {
        TestSection section("genSound", 0, 30);
        for (const std::string &name : c.strings)
            section.string(dir.file(name));
        std::string message = section.load();
        if (message.empty())
            message = fatal_message([&] { section.init(c.start); });
        sound_end(); /* releases the section's record while the section lives */
        return message;
    }

    TempDir dir;
    DemoSystem saved;
};

TEST_F(SoundSectionTest, SoundOnRefusesWhatCannotPlayWithItsMessage) {
    demoSystem.sound = 1;
    for (const SoundCase &c : soundCases) {
        sound_init();
        std::string expected = c.message;
        std::string::size_type at = expected.find("{dir}");
        if (at != std::string::npos)
            expected.replace(at, 5, dir.path);
        EXPECT_EQ(play(c), expected) << c.name;
    }
}

TEST_F(SoundSectionTest, SoundOffChecksNothing) {
    demoSystem.sound = 0;
    for (const SoundCase &c : soundCases)
        EXPECT_EQ(play(c), "") << c.name;
}

} // namespace
