/*
 * The music decoder on files as everyday tools write them
 * (tools/make_sound_fixtures.sh): every WAV encoding and the compressed
 * formats, the click that must land on the same sample in every format, the
 * resampler's cleanliness, the downmix of 3 to 8 channels by layout, and
 * the limits that refuse a track before it is allocated.
 */
#include "sound/decode.h"
#include "sound/sound.h"
#include "support/files.h"
#include "support/timecode.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace decode_test {

static const int RATE = 44100;

struct Decoded {
    int result = -1;
    std::vector<int16_t> pcm;
    size_t frames() const {
        return pcm.size() / 2;
    }
    std::vector<double> side(int s) const {
        std::vector<double> out(frames());
        for (size_t i = 0; i < out.size(); i++)
            out[i] = pcm[2 * i + (size_t)s] / 32768.0;
        return out;
    }
};

static Decoded decode(const std::string &data, int rate = RATE) {
    Decoded d;
    d.result = sound_decode(data.data(), data.size(), rate, &d.pcm);
    return d;
}

/* Sine and cosine parts of `hz` in s[from, from + count) (a whole number of
 * its periods); the amplitude is their length. */
static void fit(const std::vector<double> &s, size_t from, size_t count, double hz, double *a,
                double *b) {
    *a = *b = 0.0;
    for (size_t i = from; i < from + count; i++) {
        double w = 2.0 * M_PI * hz * (double)i / RATE;
        *a += s[i] * sin(w);
        *b += s[i] * cos(w);
    }
    *a *= 2.0 / (double)count;
    *b *= 2.0 / (double)count;
}

static double amplitude(const std::vector<double> &s, size_t from, size_t count, double hz) {
    double a, b;
    fit(s, from, count, hz, &a, &b);
    return hypot(a, b);
}

/* ---------------------------------------------------------------------------
 * Formats
 * ------------------------------------------------------------------------- */

TEST(MusicDecode, EveryWavEncodingGivesTheTone) {
    struct Case {
        const char *file;
        double tolerance; /* largest difference from the 16-bit original, of full scale */
    } cases[] = {
        {"tone-s16.wav", 0.0},         {"tone-s24.wav", 1.0 / 32768},
        {"tone-s32.wav", 1.0 / 32768}, {"tone-f32.wav", 1.0 / 32768},
        {"tone-u8.wav", 2.0 / 128},    /* sox dithers */ {"tone-ulaw.wav", 0.02},
        {"tone-alaw.wav", 0.02},
    };
    Decoded reference = decode(sound_fixture("tone-s16.wav"));
    ASSERT_EQ(reference.result, SOUND_OK);
    ASSERT_EQ(reference.frames(), 2205u); /* 0.05 s */
    std::vector<double> original = reference.side(0);
    EXPECT_NEAR(amplitude(original, 0, 2205, 1000.0), 0.5, 0.001);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = decode(sound_fixture(c.file));
        ASSERT_EQ(d.result, SOUND_OK);
        ASSERT_EQ(d.frames(), 2205u);
        std::vector<double> left = d.side(0), right = d.side(1);
        double worst = 0.0;
        for (size_t i = 0; i < left.size(); i++) {
            worst = fmax(worst, fabs(left[i] - original[i]));
            ASSERT_EQ(left[i], right[i]) << "mono goes to both sides alike, frame " << i;
        }
        EXPECT_LE(worst, c.tolerance + 1e-9);
    }
}

/* First frame of the click: where the left side first reaches half its
 * peak. */
static size_t click_onset(const Decoded &d) {
    std::vector<double> s = d.side(0);
    double peak = 0.0;
    for (double v : s)
        peak = fmax(peak, fabs(v));
    for (size_t i = 0; i < s.size(); i++)
        if (fabs(s[i]) >= peak / 2)
            return i;
    return s.size();
}

/* The encoder's delay and padding come off: the click lands where the WAV
 * has it and the track is as long, whatever wrote the file. */
TEST(MusicDecode, TheClickLandsOnTheSameSampleInEveryFormat) {
    Decoded wav = decode(sound_fixture("click.wav"));
    ASSERT_EQ(wav.result, SOUND_OK);
    ASSERT_EQ(wav.frames(), 17640u); /* 0.4 s */
    size_t reference = click_onset(wav);
    ASSERT_NEAR((double)reference, 6615.0, 50.0); /* at 0.15 s, on its fade-in */
    const double ms = RATE / 1000.0;
    for (const char *file :
         {"click-lame.mp3", "click-ffmpeg.mp3", "click.ogg", "click.opus", "click.flac"}) {
        SCOPED_TRACE(file);
        Decoded d = decode(sound_fixture(file));
        ASSERT_EQ(d.result, SOUND_OK);
        EXPECT_NEAR((double)click_onset(d), (double)reference, ms);
        EXPECT_NEAR((double)d.frames(), (double)wav.frames(), ms);
    }
}

/* ---------------------------------------------------------------------------
 * Resampling
 * ------------------------------------------------------------------------- */

/* A 15 kHz sine at half scale from 48 kHz: over half a second the tone holds
 * at least 80 dB more energy than everything else together. */
TEST(MusicDecode, ResamplingKeepsAToneCleanBy80Decibels) {
    Decoded d = decode(sound_fixture("sine15k-48k.wav"));
    ASSERT_EQ(d.result, SOUND_OK);
    EXPECT_NEAR((double)d.frames(), 0.6 * RATE, 2.0);
    const size_t from = RATE / 20, count = RATE / 2; /* past the start's edge */
    ASSERT_LE(from + count, d.frames());
    for (int s = 0; s < 2; s++) {
        std::vector<double> x = d.side(s);
        double a, b;
        fit(x, from, count, 15000.0, &a, &b);
        double all = 0.0;
        for (size_t i = from; i < from + count; i++)
            all += x[i] * x[i];
        double tone = (a * a + b * b) * (double)count / 2.0;
        double rest = all - tone;
        double db = 10.0 * log10(tone / rest);
        EXPECT_NEAR(hypot(a, b), 0.5, 0.005);
        EXPECT_GE(db, 80.0);
        if (s == 0)
            printf("15 kHz from 48 kHz: tone %.1f dB above noise and distortion\n", db);
    }
}

/* ---------------------------------------------------------------------------
 * Channels
 * ------------------------------------------------------------------------- */

/* The layouts the fixtures carry, by speaker in WAV order (channel k sounds
 * at 300 + 200 k Hz at 0.1 of full scale): what each gives the left and the
 * right side before the scaling. */
struct Speaker {
    double left, right;
};
static const Speaker FL = {1, 0}, FR = {0, 1}, FC = {M_SQRT1_2, M_SQRT1_2}, LFE = {0, 0},
                     SL = {M_SQRT1_2, 0}, SR = {0, M_SQRT1_2}, BC = {M_SQRT1_2, M_SQRT1_2};

TEST(MusicDecode, MoreChannelsMixDownByTheirLayoutAndCannotClip) {
    struct Layout {
        int channels;
        std::vector<Speaker> speakers;
    } layouts[] = {
        {3, {FL, FR, FC}},
        {4, {FL, FR, SL, SR}},
        {5, {FL, FR, FC, SL, SR}},
        {6, {FL, FR, FC, LFE, SL, SR}},
        {7, {FL, FR, FC, LFE, BC, SL, SR}},
        {8, {FL, FR, FC, LFE, SL, SR, SL, SR}},
    };
    for (const Layout &layout : layouts) {
        double sum = 0.0; /* of one side's weights: the scale that keeps it in range */
        for (const Speaker &s : layout.speakers)
            sum += s.left;
        for (const char *kind : {"wav", "flac", "ogg", "opus"}) {
            std::string file = "ch" + std::to_string(layout.channels) + "." + kind;
            SCOPED_TRACE(file);
            Decoded d = decode(sound_fixture(file));
            ASSERT_EQ(d.result, SOUND_OK);
            bool exact = std::string(kind) == "wav" || std::string(kind) == "flac";
            /* whole periods of every tone; past the lossy codecs' start */
            size_t from = exact ? 0 : 441, count = 882;
            ASSERT_LE(from + count, d.frames());
            std::vector<double> left = d.side(0), right = d.side(1);
            for (int k = 0; k < layout.channels; k++) {
                const Speaker &s = layout.speakers[(size_t)k];
                double hz = 300.0 + 200.0 * k;
                double tolerance = exact ? 0.001 : 0.008;
                EXPECT_NEAR(amplitude(left, from, count, hz), 0.1 * s.left / sum, tolerance)
                    << "channel " << k << " on the left";
                EXPECT_NEAR(amplitude(right, from, count, hz), 0.1 * s.right / sum, tolerance)
                    << "channel " << k << " on the right";
            }
        }
    }
}

/* Every channel at full scale at once stays within range on both sides. */
TEST(MusicDecode, FullScaleOnEveryChannelStaysInRange) {
    /* 6 channels, 16-bit, every sample at the most negative value. */
    const int channels = 6, frames = 100;
    std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0", 4);
    auto put16 = [&](int v) { wav += (char)(v & 0xFF), wav += (char)((v >> 8) & 0xFF); };
    auto put32 = [&](long v) { put16((int)(v & 0xFFFF)), put16((int)((v >> 16) & 0xFFFF)); };
    put16(1), put16(channels), put32(RATE), put32(RATE * channels * 2), put16(channels * 2),
        put16(16);
    wav += "data", put32(frames * channels * 2);
    for (int i = 0; i < frames * channels; i++)
        put16(-32768);
    Decoded d = decode(wav);
    ASSERT_EQ(d.result, SOUND_OK);
    ASSERT_EQ(d.frames(), (size_t)frames);
    for (int16_t v : d.pcm) {
        ASSERT_GE(v, -32768);
        ASSERT_LE(v, -32000) << "scaled by the full sum, not further";
    }
}

/* ---------------------------------------------------------------------------
 * Limits and faults
 * ------------------------------------------------------------------------- */

/* A FLAC file whose header says it holds `samples` frames. */
static std::string flac_claiming(uint64_t samples) {
    return tc_flacStating(sound_fixture("click.flac"), samples);
}

TEST(MusicDecode, LimitsRefuseBeforeTheTrackIsAllocated) {
    const uint64_t limit = (uint64_t)SOUND_TRACK_MAX_SECONDS * RATE;
    struct Case {
        const char *name;
        std::string data;
        int rate;
        int result;
    } cases[] = {
        {"30 min + 1 frame stated", flac_claiming(limit + 1), RATE, SOUND_DECODE_TOO_LONG},
        /* the length stated at the file's rate, the limit at the mix rate's */
        {"30 min + 1 frame at a 22050 Hz mix", flac_claiming(limit + 2), 22050,
         SOUND_DECODE_TOO_LONG},
        {"9 channels", sound_fixture("ch9.wav"), RATE, SOUND_DECODE_TOO_MANY_CHANNELS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> pcm;
        EXPECT_EQ(sound_decode(c.data.data(), c.data.size(), c.rate, &pcm), c.result);
        EXPECT_EQ(pcm.capacity(), 0u);
    }
    std::string flac = flac_claiming(limit); /* exactly 30 minutes stated: not refused */
    std::vector<int16_t> pcm;
    int result = sound_decode(flac.data(), flac.size(), RATE, &pcm);
    EXPECT_NE(result, SOUND_DECODE_TOO_LONG);

    std::string tiny = "RIFF";
    EXPECT_EQ(sound_decode(tiny.data(), (size_t)SOUND_FILE_MAX_BYTES + 1, RATE, &pcm),
              SOUND_DECODE_TOO_LARGE);
}

TEST(MusicDecode, DamagedAndUnknownFilesAreRefusedAndLeaveThePcmAlone) {
    std::string mp3 = sound_fixture("click-ffmpeg.mp3"), ogg = sound_fixture("click.ogg"),
                opus = sound_fixture("click.opus"), flac = sound_fixture("click.flac"),
                wav = sound_fixture("click.wav");
    struct Case {
        const char *name;
        std::string data;
        int result;
    } cases[] = {
        {"text", "These are notes, not music.\n", SOUND_ERR_FILE_FORMAT},
        {"one byte", "R", SOUND_ERR_FILE_FORMAT},
        {"an image", "\x89PNG\r\n\x1a\n" + std::string(64, '\0'), SOUND_ERR_FILE_FORMAT},
        {"Ogg page cut", ogg.substr(0, 60), SOUND_ERR_FILE_BAD},
        {"Opus page cut", opus.substr(0, 30), SOUND_ERR_FILE_BAD},
        {"FLAC header only", flac.substr(0, 42), SOUND_ERR_FILE_BAD},
        {"WAV header only", wav.substr(0, 44), SOUND_ERR_FILE_BAD},
        {"RIFF and noise", "RIFF" + std::string(400, '\x01'), SOUND_ERR_FILE_BAD},
        {"ID3 and zeros", "ID3" + std::string(400, '\0'), SOUND_ERR_FILE_BAD},
        {"MP3 sync and zeros", "\xFF\xFB" + std::string(400, '\0'), SOUND_ERR_FILE_BAD},
        {"MP3 tags only", mp3.substr(0, 120), SOUND_ERR_FILE_BAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> pcm = {1, 2};
        EXPECT_EQ(sound_decode(c.data.data(), c.data.size(), RATE, &pcm), c.result);
        EXPECT_EQ(pcm, (std::vector<int16_t>{1, 2}));
    }
}

/* A stop set while a track decodes ends it before its next block, in every
 * format: the file's own rate and resampled alike. */
TEST(MusicDecode, AStopEndsTheDecodingAndLeavesThePcmAlone) {
    std::atomic<bool> stop(true), go(false);
    for (const char *file :
         {"click.wav", "click.flac", "click.ogg", "click-ffmpeg.mp3", "sine15k-48k.wav"}) {
        SCOPED_TRACE(file);
        std::string data = sound_fixture(file);
        std::vector<int16_t> pcm = {1, 2};
        EXPECT_EQ(sound_decode(data.data(), data.size(), RATE, &pcm, &stop), SOUND_DECODE_STOPPED);
        EXPECT_EQ(pcm, (std::vector<int16_t>{1, 2}));
        EXPECT_EQ(sound_decode(data.data(), data.size(), RATE, &pcm, &go), SOUND_OK);
        EXPECT_GT(pcm.size(), 2u);
    }
}

/* One copy stays: the mix-rate track, sized to it; decoding appends. */
TEST(MusicDecode, TheTrackIsTheOneCopyAndSizedToIt) {
    for (const char *file : {"click.wav", "click.opus", "sine15k-48k.wav", "click-lame.mp3"}) {
        SCOPED_TRACE(file);
        std::string data = sound_fixture(file);
        std::vector<int16_t> pcm = {7, 7};
        ASSERT_EQ(sound_decode(data.data(), data.size(), RATE, &pcm), SOUND_OK);
        EXPECT_EQ(pcm[0], 7);
        EXPECT_LE(pcm.capacity() - pcm.size(), (size_t)2 * 64 + 2) << "room left unused";
    }
}

/* The samples themselves, checksummed (64-bit FNV-1a over the 16-bit values)
 * as the decoder gave them when each file was made: how the track's memory
 * is laid out must not change a sample, at the mix rate or resampled, with
 * the length stated or not. */
static uint64_t pcm_sum(const std::vector<int16_t> &pcm) {
    uint64_t h = 14695981039346656037ull;
    for (int16_t v : pcm)
        h = (h ^ (uint16_t)v) * 1099511628211ull;
    return h;
}

TEST(MusicDecode, TheSamplesAreTheOnesDecodedBefore) {
    struct Case {
        const char *file;
        int rate;
        size_t samples;
        uint64_t sum;
        bool unstated = false; /* the file's length cleared */
    } cases[] = {
        {"click.wav", RATE, 35280, 0x3bef5dc2bb37b733ull},
        {"click.flac", RATE, 35280, 0x3bef5dc2bb37b733ull},
        {"click.ogg", RATE, 35280, 0xda03564099a6a499ull},
        {"click.opus", RATE, 35280, 0x1646edb4f2008af9ull},
        {"click-lame.mp3", RATE, 35280, 0xcbf1f3eb12254b51ull},
        {"click-ffmpeg.mp3", RATE, 35280, 0xcbf1f3eb12254b51ull},
        {"timecode.flac", RATE, 176400, 0xa473ed341b9860f5ull},
        {"timecode.flac", RATE, 176400, 0xa473ed341b9860f5ull, true},
        {"timecode.mp3", RATE, 176400, 0x9a74eeb7bdfab31dull},
        {"tone-s24.wav", RATE, 4410, 0x8bd26ca92058d2b7ull},
        {"tone-ulaw.wav", RATE, 4410, 0x59c80308af515cedull},
        {"ch6.flac", RATE, 4410, 0xff55b4a99943138ull},
        {"ch8.opus", RATE, 8820, 0xd1f43d39ca5dfcbdull},
        {"sine15k-48k.wav", RATE, 52920, 0xe3978eb84a83bdb9ull},
        {"click.wav", 22050, 17640, 0xaee30ce0c9ce3463ull},
        {"click.ogg", 48000, 38400, 0x99fd93afe0711507ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.rate << " Hz");
        std::string data = sound_fixture(c.file);
        if (c.unstated) /* FLAC's STREAMINFO total of samples: 0, not known */
            data.replace(21, 5, std::string(1, (char)(data[21] & 0xF0)) + std::string(4, '\0'));
        Decoded d = decode(data, c.rate);
        ASSERT_EQ(d.result, SOUND_OK);
        EXPECT_EQ(d.pcm.size(), c.samples);
        EXPECT_EQ(pcm_sum(d.pcm), c.sum);
    }
}

}  // namespace decode_test
