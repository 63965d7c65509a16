/*
 * Sound layer: the error texts, the calls before and after start-up, and the
 * stream operations on SDL's silent "dummy" output. What the mixer really
 * plays is heard in tests/e2e/sound_test.cpp.
 */
#include "sound/sound.h"
#include "support/fatal.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

TEST(SoundErrorString, GivesTheTextOfEveryCode) {
    static const char *const texts[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo "
        "output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    for (int code = 0; code < 19; code++)
        EXPECT_STREQ(FMOD_ErrorString(code), texts[code]) << "code " << code;
}

TEST(SoundErrorString, AnyOtherCodeIsUnknown) {
    for (int code : {-1, 19, 20, 1000, INT_MIN, INT_MAX})
        EXPECT_STREQ(FMOD_ErrorString(code), "Unknown error") << "code " << code;
}

static std::string sound_fixture(void) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/sound/timecode.ogg", std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

static int releases;
static void count_release(void) {
    releases++;
}

/* Each test leaves the layer closed. */
class SoundLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        releases = 0;
    }
    void TearDown() override {
        sound_end();
    }
};

TEST_F(SoundLayer, NotStartedAnswersZeroAndRefusesStreams) {
    std::string track = sound_fixture();
    EXPECT_EQ(sound_cpu(), 0.0f);
    EXPECT_EQ(sound_channels(), 0);

    EXPECT_EQ(sound_streamOpen(track.data(), (long)track.size()), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    EXPECT_EQ(sound_streamSeek(nullptr, 0), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    EXPECT_EQ(sound_streamPlay(nullptr), -1);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);

    sound_end();
    sound_end();
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundLayer, FailedStartIsFatalAndLeavesNothingOpen) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(fatal_message([] { sound_init(); }), "Error initializing output device.");
    EXPECT_EQ(sound_channels(), 0);
    EXPECT_EQ(sound_cpu(), 0.0f);
    sound_end();

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound_init();
    EXPECT_EQ(sound_getError(), SOUND_OK);
}

TEST_F(SoundLayer, StartingTwiceIsFatal) {
    sound_init();
    EXPECT_EQ(fatal_message([] { sound_init(); }),
              "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.");
}

TEST_F(SoundLayer, AnOutputOpenedElsewhereIsFatal) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    SDL_AudioSpec want = {};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = [](void *, Uint8 *stream, int len) { memset(stream, 0, (size_t)len); };
    ASSERT_EQ(SDL_OpenAudio(&want, NULL), 0);
    std::string message = fatal_message([] { sound_init(); });
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(message, "The output device is already in use and cannot be reused.");
}

TEST_F(SoundLayer, OpenTellsUnknownFromBrokenFiles) {
    sound_init();
    std::string track = sound_fixture();
    struct Case {
        std::string data;
        int error;
    } cases[] = {
        {"just some text, no music at all\n", SOUND_ERR_FILE_FORMAT},
        {"", SOUND_ERR_FILE_FORMAT},
        {track.substr(0, 200), SOUND_ERR_FILE_BAD}, /* an Ogg page, then nothing */
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sound_streamOpen(c.data.data(), (long)c.data.size()), nullptr);
        EXPECT_EQ(sound_getError(), c.error) << c.data.size() << " bytes";
    }
    EXPECT_EQ(sound_streamOpen(nullptr, 10), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(sound_streamOpen(track.data(), -1), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
}

TEST_F(SoundLayer, SeekRefusesPositionsAtOrPastTheEnd) {
    sound_init();
    std::string track = sound_fixture(); /* exactly 14 s */
    SoundStream *stream = sound_streamOpen(track.data(), (long)track.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_getError(), SOUND_OK);

    struct Case {
        unsigned int ms;
        int accepted;
    } cases[] = {{0, 1}, {12500, 1}, {13999, 1}, {14000, 0}, {14001, 0}, {UINT_MAX, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(sound_streamSeek(stream, c.ms), c.accepted) << c.ms << " ms";
        EXPECT_EQ(sound_getError(), c.accepted ? SOUND_OK : SOUND_ERR_INVALID_PARAM);
    }
    EXPECT_EQ(sound_streamSeek(nullptr, 0), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
}

TEST_F(SoundLayer, FormatsWithoutPositionsPlayOnlyFromTheStart) {
    sound_init();
    /* A one-second silent WAV file. */
    std::string wav = "RIFF";
    auto put32 = [&wav](unsigned int v) {
        for (int i = 0; i < 4; i++)
            wav.push_back((char)((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&wav](unsigned int v) {
        wav.push_back((char)(v & 0xFF));
        wav.push_back((char)(v >> 8));
    };
    put32(36 + 88200);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    wav += "data";
    put32(88200);
    wav.append(88200, '\0');

    SoundStream *stream = sound_streamOpen(wav.data(), (long)wav.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_streamSeek(stream, 500), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(sound_streamSeek(stream, 0), 1);
    EXPECT_EQ(sound_streamPlay(stream), SOUND_MUSIC_CHANNEL);
}

TEST_F(SoundLayer, PlayingMusicCountsAsOneChannel) {
    sound_init();
    EXPECT_EQ(sound_channels(), 0);
    std::string track = sound_fixture();
    SoundStream *first = sound_streamOpen(track.data(), (long)track.size());
    SoundStream *second = sound_streamOpen(track.data(), (long)track.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    ASSERT_EQ(sound_streamSeek(first, 12500), 1);
    EXPECT_EQ(sound_streamPlay(first), SOUND_MUSIC_CHANNEL);
    EXPECT_EQ(sound_getError(), SOUND_OK);
    EXPECT_EQ(sound_channels(), 1);

    /* A second stream takes the music channel over; a playing stream can
     * jump and start again. */
    EXPECT_EQ(sound_streamPlay(second), SOUND_MUSIC_CHANNEL);
    EXPECT_EQ(sound_channels(), 1);
    EXPECT_EQ(sound_streamSeek(second, 3000), 1);
    EXPECT_EQ(sound_streamPlay(second), SOUND_MUSIC_CHANNEL);
    EXPECT_EQ(sound_channels(), 1);

    sound_end();
    EXPECT_EQ(sound_channels(), 0);
    EXPECT_EQ(sound_cpu(), 0.0f);
}

TEST_F(SoundLayer, LoadIsMeasuredWhileTheMixerRuns) {
    sound_init();
    std::string track = sound_fixture();
    SoundStream *stream = sound_streamOpen(track.data(), (long)track.size());
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(sound_streamPlay(stream), SOUND_MUSIC_CHANNEL);
    /* The first figure comes after a quarter second of audio; wait for it,
     * however slow the machine, up to a minute. */
    float load = 0.0f;
    for (int wait = 0; wait < 6000 && (load = sound_cpu()) == 0.0f; wait++)
        SDL_Delay(10);
    EXPECT_GT(load, 0.0f);
    EXPECT_LT(load, 100.0f);
}

TEST_F(SoundLayer, CloseReleasesOwnersOnceAfterTheMixerStops) {
    sound_init();
    sound_atClose(count_release);
    sound_atClose(count_release);
    EXPECT_EQ(releases, 0);
    sound_end();
    EXPECT_EQ(releases, 2);
    sound_end();
    EXPECT_EQ(releases, 2);
}
