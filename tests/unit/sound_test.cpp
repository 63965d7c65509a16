/*
 * Sound layer: the error texts, the calls before and after start-up, the
 * track operations on SDL's silent "dummy" output, and, without an output,
 * what the mixer makes of every format at any position and of several
 * tracks at once; tracks decoded on worker threads against tracks decoded
 * on the caller's. What the program really plays is heard in
 * tests/e2e/sound_test.cpp.
 */
#include "sound/sound.h"
#include "support/fatal.h"
#include "support/timecode.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace sound_test {

// The table is read by code, so its order is the order of the codes: text k belongs to code k, and
// moving one line breaks every check after it. EXPECT_STREQ compares exactly, trailing space of
// the memory text included.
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
    // Nineteen texts, codes 0 through 18; the bound has to match the table's length or texts[code]
    // reads past its end.
    for (int code = 0; code < 19; code++)
        EXPECT_STREQ(FMOD_ErrorString(code), texts[code]) << "code " << code;
}

TEST(SoundErrorString, AnyOtherCodeIsUnknown) {
    // Both neighbours of the range (-1 and 19), a far value and the two int extremes, so either
    // end of the range check and the sign of the code are each exercised.
    for (int code : {-1, 19, 20, 1000, INT_MIN, INT_MAX})
        EXPECT_STREQ(FMOD_ErrorString(code), "Unknown error") << "code " << code;
}

// Reads the whole fixture through its stream buffer; a file that cannot be opened gives an empty
// string here rather than an error, so a missing fixture only shows later as a refused open.
static std::string sound_fixture(const char *name = "timecode.ogg") {
    std::ifstream in(std::string(FIXTURES_DIR) + "/sound/" + name, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    return data.str();
}

/* A copy in memory from malloc, as sound_streamBegin takes it. */
static void *malloc_copy(const std::string &data) {
    // One byte more than the data, so an empty string still asks malloc for a nonzero size; the
    // extra byte is never written. The tests never free the copy themselves: it goes to
    // sound_streamBegin.
    void *copy = malloc(data.size() + 1);
    memcpy(copy, data.data(), data.size());
    return copy;
}

// Calls of count_release in the current test; SetUp sets it back to zero.
static int releases;
static void count_release(void) {
    releases++;
}

/* Each test leaves the layer closed. */
class SoundLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dummy driver lets the layer open an output on a machine without sound hardware;
        // overwriting also undoes a driver name a previous test left in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        releases = 0;
    }
    void TearDown() override {
        // Closing after every test, passed or failed, keeps the next one from finding the layer
        // still started.
        sound_end();
    }
};

TEST_F(SoundLayer, NotStartedAnswersZeroAndRefusesStreams) {
    std::string track = sound_fixture();
    EXPECT_EQ(sound_cpu(), 0.0f);
    EXPECT_EQ(sound_channels(), 0);

    EXPECT_EQ(sound_streamOpen(track.data(), (long)track.size()), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    // Before start-up a null stream still gives SOUND_ERR_UNINITIALIZED, whereas after it the same
    // call gives SOUND_ERR_INVALID_PARAM, so the start-up check comes before the argument check.
    EXPECT_EQ(sound_streamSeek(nullptr, 0), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    EXPECT_EQ(sound_streamPlay(nullptr), -1);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    EXPECT_EQ(sound_startTrack(nullptr, 0.0), -1);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);
    // Non-zero samples show that sound_mix writes silence rather than leaving the buffer as it
    // was; 4 stereo frames cover all 8 values.
    int16_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sound_mix(out, 4);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);

    // Two closes with no start before them must both return quietly.
    sound_end();
    sound_end();
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundLayer, FailedStartIsFatalAndLeavesNothingOpen) {
    // An unknown driver name makes opening the output fail, which sound_init reports as a fatal
    // error with this text.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(fatal_message([] { sound_init(); }), "Error initializing output device.");
    EXPECT_EQ(sound_channels(), 0);
    EXPECT_EQ(sound_cpu(), 0.0f);
    sound_end();

    // Afterwards a valid driver starts normally, showing the failed start left nothing half open.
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
    // Opens SDL's audio device outside the layer, with a callback that only writes silence, so the
    // layer's own open finds it taken.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
    SDL_AudioSpec want = {};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = [](void *, Uint8 *stream, int len) { memset(stream, 0, (size_t)len); };
    ASSERT_EQ(SDL_OpenAudio(&want, NULL), 0);
    std::string message = fatal_message([] { sound_init(); });
    // Closed before the comparison, so the device and subsystem are released whatever message came
    // back.
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(message, "The output device is already in use and cannot be reused.");
}

// Text and empty input are an unknown format; input that starts like a known container or stream
// but cannot be decoded is a bad file.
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
        {sound_fixture("timecode.flac").substr(0, 60), SOUND_ERR_FILE_BAD},
        {"fLaC" + std::string(400, '\x55'), SOUND_ERR_FILE_BAD},
        {"RIFF" + std::string(400, '\x01'), SOUND_ERR_FILE_BAD},
        {tc_constantWav(0, 100, 50), SOUND_ERR_FILE_BAD}, /* 50 Hz: no music rate */
        {"ID3" + std::string(400, '\x00'), SOUND_ERR_FILE_BAD},
        {"\xFF\xFB" + std::string(400, '\x00'), SOUND_ERR_FILE_BAD},
        {sound_fixture("timecode.mp3").substr(0, 300), SOUND_ERR_FILE_BAD}, /* only the tag */
    };
    // Each input goes both ways: opened on this thread, and begun on a worker, where begin answers
    // SOUND_OK and the error only appears when sound_streamFinish is asked for the result.
    for (const Case &c : cases) {
        EXPECT_EQ(sound_streamOpen(c.data.data(), (long)c.data.size()), nullptr);
        EXPECT_EQ(sound_getError(), c.error) << c.data.size() << " bytes";
        /* Decoded on a worker, the same verdict when it is asked for. */
        SoundDecoding *decoding = sound_streamBegin(malloc_copy(c.data), (long)c.data.size());
        ASSERT_NE(decoding, nullptr);
        EXPECT_EQ(sound_getError(), SOUND_OK);
        EXPECT_EQ(sound_streamFinish(decoding), nullptr);
        EXPECT_EQ(sound_getError(), c.error) << c.data.size() << " bytes, on a worker";
        // These refusals carry no detail text, unlike the channel limit checked in
        // WorkerDecodesRefuseWhatOpenRefuses.
        EXPECT_STREQ(sound_errorDetail(), "");
    }
    // A null pointer or a negative size is a parameter fault, apart from the format errors above.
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
        // A refused seek sets SOUND_ERR_INVALID_PARAM and an accepted one puts SOUND_OK back, so
        // the code tells only about the last call.
        EXPECT_EQ(sound_getError(), c.accepted ? SOUND_OK : SOUND_ERR_INVALID_PARAM);
    }
    EXPECT_EQ(sound_streamSeek(nullptr, 0), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
}

TEST_F(SoundLayer, EveryFormatTakesAnyPosition) {
    sound_init();
    std::string wav = tc_constantWav(0, 44100); /* one second */
    SoundStream *stream = sound_streamOpen(wav.data(), (long)wav.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound_streamFrames(stream), 44100);
    EXPECT_EQ(sound_streamSeek(stream, 500), 1);
    EXPECT_EQ(sound_streamSeek(stream, 999), 1);
    // Same end rule on a one-second track of 44100 frames: 999 ms is accepted, 1000 ms is the end
    // and refused.
    EXPECT_EQ(sound_streamSeek(stream, 1000), 0);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(sound_streamSeek(stream, 0), 1);
    EXPECT_GE(sound_streamPlay(stream), 0);
}

TEST_F(SoundLayer, TracksSoundTogetherAndEachCounts) {
    sound_init();
    EXPECT_EQ(sound_channels(), 0);
    std::string track = sound_fixture();
    SoundStream *first = sound_streamOpen(track.data(), (long)track.size());
    SoundStream *second = sound_streamOpen(track.data(), (long)track.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    ASSERT_EQ(sound_streamSeek(first, 12500), 1);
    int channel = sound_streamPlay(first);
    EXPECT_GE(channel, 0);
    EXPECT_EQ(sound_getError(), SOUND_OK);
    EXPECT_EQ(sound_channels(), 1);

    /* A second track sounds along; a playing track starts over on its own
     * channel. */
    int other = sound_streamPlay(second);
    EXPECT_GE(other, 0);
    // Each playing track holds a channel of its own.
    EXPECT_NE(other, channel);
    EXPECT_EQ(sound_channels(), 2);
    EXPECT_EQ(sound_streamSeek(second, 3000), 1);
    // Playing a track that already plays restarts it from its new position on the channel it has,
    // so the count stays at 2.
    EXPECT_EQ(sound_streamPlay(second), other);
    EXPECT_EQ(sound_channels(), 2);

    sound_stopAll();
    EXPECT_EQ(sound_channels(), 0);
    // sound_stopAll freed both channels; sound_startTrack takes a time in seconds and takes one
    // channel.
    EXPECT_GE(sound_startTrack(first, 1.0), 0);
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
    ASSERT_GE(sound_streamPlay(stream), 0);
    /* The first figure comes after a quarter second of audio; wait for it,
     * however slow the machine, up to a minute. */
    float load = 0.0f;
    // 6000 waits of 10 ms give the one-minute cap; the assignment in the condition keeps the
    // reading that ended the loop.
    for (int wait = 0; wait < 6000 && (load = sound_cpu()) == 0.0f; wait++)
        SDL_Delay(10);
    EXPECT_GT(load, 0.0f);
    EXPECT_LT(load, 100.0f);
}

TEST_F(SoundLayer, WorkerDecodesRefuseWhatOpenRefuses) {
    std::string track = sound_fixture();
    // Before start-up the worker path refuses too, with the same error sound_streamOpen gives.
    EXPECT_EQ(sound_streamBegin(malloc_copy(track), (long)track.size()), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_UNINITIALIZED);

    sound_init();
    EXPECT_EQ(sound_streamBegin(nullptr, 10), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(sound_streamBegin(malloc_copy(track), -1), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
    EXPECT_EQ(sound_streamFinish(nullptr), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);

    /* A limit is named, as sound_streamOpen names it. */
    std::string nine = sound_fixture("ch9.wav");
    SoundDecoding *decoding = sound_streamBegin(malloc_copy(nine), (long)nine.size());
    ASSERT_NE(decoding, nullptr);
    // Begin accepts the nine-channel file; the refusal comes from sound_streamFinish, with a
    // detail text that names the limit but not the file.
    EXPECT_EQ(sound_streamFinish(decoding), nullptr);
    EXPECT_EQ(sound_getError(), SOUND_ERR_FILE_BAD);
    EXPECT_STREQ(sound_errorDetail(), "more than 8 channels, the limit of a music track");
}

TEST_F(SoundLayer, CloseWaitsForDecodesNeverFinished) {
    sound_init();
    sound_atClose(count_release);
    std::string track = sound_fixture();
    for (int i = 0; i < 3; i++)
        ASSERT_NE(sound_streamBegin(malloc_copy(track), (long)track.size()), nullptr);
    sound_end(); /* joins and frees them; the sanitizer build sees any leak */
    // One release for one registration: the three unfinished decodes add no calls.
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(sound_channels(), 0);
}

TEST_F(SoundLayer, CloseReleasesOwnersOnceAfterTheMixerStops) {
    sound_init();
    sound_atClose(count_release);
    sound_atClose(count_release);
    EXPECT_EQ(releases, 0);
    sound_end();
    // Both registrations run at the first close; the second close runs none, so a registration is
    // used only once.
    EXPECT_EQ(releases, 2);
    sound_end();
    EXPECT_EQ(releases, 2);
}

/* ---------------------------------------------------------------------------
 * The mix itself, without an output
 * ------------------------------------------------------------------------- */

class SoundMix : public ::testing::Test {
  protected:
    void SetUp() override {
        // No output is opened: the mix advances only when the test calls sound_mix, so the samples
        // do not depend on timing.
        sound_initSilent();
    }
    void TearDown() override {
        sound_end();
    }
    /* `seconds` of the mix, left side. */
    static std::vector<int16_t> mixed(double seconds) {
        // Interleaved stereo, two values a frame; tc_left keeps the left value of each frame.
        std::vector<int16_t> out((size_t)(seconds * TC_RATE) * 2);
        sound_mix(out.data(), (int)(out.size() / 2));
        return tc_left(out.data(), out.size() / 2);
    }
};

TEST_F(SoundMix, EveryFormatPlaysFromAnyPosition) {
    struct Case {
        const char *file;
        double seconds; /* the track's length */
    } cases[] = {
        {"timecode.ogg", 14.0},
        {"timecode.wav", 2.0}, /* 22050 Hz: resampled */
        {"timecode.flac", 2.0},
        {"timecode.mp3", 2.0},  /* its encoder's delay and padding taken off */
        {"timecode.opus", 2.0}, /* 48 kHz: resampled, its pre-skip taken off */
    };
    // One output buffer in seconds, the tolerance for where a track starts, as SOUND_BUFFER_FRAMES
    // is for its length in frames.
    const double buffer = (double)SOUND_BUFFER_FRAMES / TC_RATE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string data = sound_fixture(c.file);
        SoundStream *stream = sound_streamOpen(data.data(), (long)data.size());
        ASSERT_NE(stream, nullptr) << FMOD_ErrorString(sound_getError());
        EXPECT_NEAR((double)sound_streamFrames(stream), c.seconds * TC_RATE, SOUND_BUFFER_FRAMES);

        // Starts near buffer and second boundaries, and one 0.35 s before the end so that the 0.34
        // s mixed still fits inside the track.
        for (double at : {0.0, 0.05, 0.395, 1.25, 1.4995, c.seconds - 0.35}) {
            ASSERT_GE(sound_startTrack(stream, at), 0) << at;
            std::vector<int16_t> s = mixed(0.34);
            TcReading r = tc_trackTime(s, 0);
            ASSERT_TRUE(r.ok) << at << ": " << r.why;
            EXPECT_NEAR(r.start, at, buffer) << "started at " << at;
            std::string why;
            EXPECT_TRUE(tc_playsOn(s, r, &why)) << at << ": " << why;
            sound_stopAll();
        }
        // A start at exactly the length is refused like a seek to the end, a negative start is
        // refused too, and neither holds a channel.
        EXPECT_EQ(sound_startTrack(stream, c.seconds), -1);
        EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);
        EXPECT_EQ(sound_startTrack(stream, -0.5), -1);
        EXPECT_EQ(sound_channels(), 0);
    }
}

TEST_F(SoundMix, TracksDecodedOnWorkersPlayAsTracksOpenedHere) {
    const char *files[] = {"timecode.ogg", "timecode.wav", "timecode.flac", "timecode.mp3",
                           "timecode.opus"};
    std::vector<SoundDecoding *> decodings;
    for (const char *file : files) {
        std::string data = sound_fixture(file);
        // All five are begun before any is finished, so their workers decode at the same time.
        decodings.push_back(sound_streamBegin(malloc_copy(data), (long)data.size()));
        ASSERT_NE(decodings.back(), nullptr) << file;
    }
    /* Asked for in the other order, all running at once meanwhile. */
    for (size_t k = decodings.size(); k-- > 0;) {
        SCOPED_TRACE(files[k]);
        SoundStream *worker = sound_streamFinish(decodings[k]);
        ASSERT_NE(worker, nullptr) << FMOD_ErrorString(sound_getError());
        std::string data = sound_fixture(files[k]);
        SoundStream *here = sound_streamOpen(data.data(), (long)data.size());
        ASSERT_NE(here, nullptr);
        // The lengths must agree before the samples are compared, since each mix below takes the
        // length of the track opened here.
        ASSERT_EQ(sound_streamFrames(worker), sound_streamFrames(here));

        std::vector<int16_t> heard[2];
        SoundStream *streams[2] = {worker, here};
        for (int i = 0; i < 2; i++) {
            ASSERT_GE(sound_startTrack(streams[i], 0.0), 0);
            heard[i].resize((size_t)sound_streamFrames(here) * 2);
            sound_mix(heard[i].data(), (int)sound_streamFrames(here));
            sound_stopAll();
        }
        // The whole track mixed in one call each time; equality means identical samples, not only
        // a matching timecode.
        EXPECT_TRUE(heard[0] == heard[1]);
    }
}

TEST_F(SoundMix, TracksAddUpPauseHoldsAndTracksRunOut) {
    // At 44100 frames a second, 441 frames make 10 ms and 882 make 20 ms.
    std::string a = tc_constantWav(1000, 441);  /* 10 ms */
    std::string b = tc_constantWav(-3000, 882); /* 20 ms */
    SoundStream *first = sound_streamOpen(a.data(), (long)a.size());
    SoundStream *second = sound_streamOpen(b.data(), (long)b.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_GE(sound_startTrack(first, 0.0), 0);
    ASSERT_GE(sound_startTrack(second, 0.0), 0);
    EXPECT_EQ(sound_channels(), 2);

    int16_t out[2 * 300];
    sound_mix(out, 300);
    // 1000 + (-3000) = -2000 on both sides: out[0] is the first frame's left value and out[599]
    // the last frame's right.
    EXPECT_EQ(out[0], -2000);
    EXPECT_EQ(out[599], -2000);

    sound_setPaused(1);
    EXPECT_EQ(sound_paused(), 1);
    // Paused, the mix is silence, the channels stay taken and the tracks keep their place.
    sound_mix(out, 300);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[599], 0);
    EXPECT_EQ(sound_channels(), 2);
    sound_setPaused(0);

    /* 141 frames of the first are left, then only the second sounds. */
    sound_mix(out, 300);
    // The first track had 441 - 300 = 141 frames left, so frame 140 is its last and from frame 141
    // only -3000 remains.
    EXPECT_EQ(out[2 * 140], -2000);
    EXPECT_EQ(out[2 * 141], -3000);
    EXPECT_EQ(sound_channels(), 1);
    sound_mix(out, 300); /* 282 frames of the second are left */
    // The second has played 600 of 882 frames, leaving 282: frame 281 is its last, frame 282
    // silence, and its channel is freed.
    EXPECT_EQ(out[2 * 281], -3000);
    EXPECT_EQ(out[2 * 282], 0);
    EXPECT_EQ(sound_channels(), 0);

    /* Loud tracks clip instead of wrapping round. */
    std::string loud = tc_constantWav(30000, 100);
    SoundStream *third = sound_streamOpen(loud.data(), (long)loud.size());
    ASSERT_GE(sound_startTrack(third, 0.0), 0);
    ASSERT_GE(sound_streamPlay(sound_streamOpen(loud.data(), (long)loud.size())), 0);
    sound_mix(out, 10);
    EXPECT_EQ(out[0], 32767);
}

/* The export's music goes through a mixer of its own while the sections
 * start and stop tracks on the layer's voices: its samples are those the
 * layer's mix gives for the same starts, however the blocks are cut. */
TEST_F(SoundMix, AMixerOfItsOwnMixesAsTheLayerWhateverTheDemoCalls) {
    std::string ogg = sound_fixture("timecode.ogg"), wav = sound_fixture("timecode.wav");
    SoundStream *first = sound_streamOpen(ogg.data(), (long)ogg.size());
    SoundStream *second = sound_streamOpen(wav.data(), (long)wav.size());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The reference: the layer's own mix, with the second track joining after 2345 frames.
    const int frames = 6000, secondAt = 2345;
    std::vector<int16_t> want((size_t)frames * 2), got((size_t)frames * 2), scratch(2000);
    ASSERT_GE(sound_startTrack(first, 0.5), 0);
    sound_mix(want.data(), secondAt);
    ASSERT_GE(sound_startTrack(second, 0.25), 0);
    sound_mix(want.data() + secondAt * 2, frames - secondAt);
    sound_stopAll();

    SoundMixer *mixer = sound_mixerNew();
    ASSERT_NE(mixer, nullptr);
    ASSERT_GE(sound_mixerStart(mixer, first, 0.5), 0);
    // A mixer start takes none of the layer's channels.
    EXPECT_EQ(sound_channels(), 0) << "the layer's voices stay free";
    int done = 0;
    // The blocks add up to 700 + 1645 + 1001 + 999 + 1655 = 6000, and the first two end exactly at
    // 2345, so the second track joins between blocks just where it joined in the reference.
    for (int block : {700, secondAt - 700, 1001, 999, frames - secondAt - 2000}) {
        if (done == secondAt) {
            ASSERT_GE(sound_mixerStart(mixer, second, 0.25), 0);
        }
        sound_mixerMix(mixer, got.data() + done * 2, block);
        done += block;
        /* what a section's init and the transport do meanwhile */
        sound_stopAll();
        sound_streamPlay(second);
        sound_startTrack(first, 3.0);
        sound_setPaused(done % 2);
        sound_mix(scratch.data(), 1000);
    }
    ASSERT_EQ(done, frames);
    EXPECT_TRUE(got == want);
    int loudest = 0;
    for (int16_t v : got)
        loudest = std::max(loudest, abs(v));
    EXPECT_GT(loudest, 1000) << "the tracks sound";
    // A start far past the track's end is refused with the same error as on the layer.
    EXPECT_EQ(sound_mixerStart(mixer, first, 1e6), -1);
    EXPECT_EQ(sound_getError(), SOUND_ERR_INVALID_PARAM);

    sound_end();
    // 100 frames of silence, the 200 values checked below.
    sound_mixerMix(mixer, got.data(), 100);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(got[(size_t)i], 0) << "silent once the layer has closed";
    // The mixer is freed after the layer has closed.
    sound_mixerFree(mixer);
}

TEST_F(SoundMix, AllChannelsTakenRefusesOneMore) {
    std::string wav = tc_constantWav(1, 100);
    std::vector<SoundStream *> streams;
    for (int i = 0; i <= SOUND_CHANNELS; i++)
        streams.push_back(sound_streamOpen(wav.data(), (long)wav.size()));
    for (int i = 0; i < SOUND_CHANNELS; i++)
        EXPECT_EQ(sound_startTrack(streams[(size_t)i], 0.0), i);
    EXPECT_EQ(sound_startTrack(streams.back(), 0.0), -1);
    // One start more than SOUND_CHANNELS gets -1 and SOUND_ERR_CHANNEL_ALLOC, and the tracks
    // already playing keep all their channels.
    EXPECT_EQ(sound_getError(), SOUND_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(sound_channels(), SOUND_CHANNELS);
}

}  // namespace sound_test
