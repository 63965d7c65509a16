/*
 * font_test.cpp - the debug font's glyph map and the overlays' text, without
 * OpenGL.
 */
#include "gl/font.h"
#include "output/overlay.h"
#include "kernel/demo.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace font_test {

namespace {

// Builds the expected glyph map one position at a time and compares it with strDebugFont, so a
// glyph that moved shows up as the first position that differs.
TEST(GlyphMap, EveryPositionHoldsItsCharacter) {
    // The 95 positions filled by the loop (0 to 94) plus the 72 table entries give the 167
    // positions checked below.
    unsigned char expected[167];
    for (int k = 0; k <= 94; k++)
        expected[k] = (unsigned char)(0x20 + k);
    expected[63] = 0x2D; /* a minus where the underscore would stand */
    const unsigned char upper[72] = {
        0x20, 0x43, 0xAA, 0x3C, 0xBA, 0x2B, 0x27, 0xBA, /* 95 */
        0x27, 0x3E, 0xBF, 0xC0, 0xC1, 0xC2, 0x41, 0x41, /* 103 */
        0x41, 0x41, 0xC7, 0xC8, 0xC9, 0x45, 0x45, 0xCC, /* 111 */
        0xCD, 0x49, 0x49, 0xD1, 0xD2, 0xD3, 0x4F, 0x4F, /* 119 */
        0x4F, 0x30, 0xD9, 0xDA, 0x55, 0x55, 0xDD, 0x70, /* 127 */
        0x62, 0xE0, 0xE1, 0x61, 0x61, 0x61, 0x61, 0x61, /* 135 */
        0xE7, 0xE8, 0xE9, 0x65, 0x65, 0xEC, 0xED, 0x69, /* 143 */
        0x69, 0xF1, 0xF2, 0xF3, 0x6F, 0x6F, 0x6F, 0x6F, /* 151 */
        0xF9, 0xFA, 0x75, 0x75, 0xFD, 0x79, 0x79, 0x20, /* 159 */
    };
    // The table fills positions 95 to 166, and the number after each row is the position of that
    // row's first byte.
    memcpy(expected + 95, upper, sizeof upper);

    // Checking the length also proves that no zero byte sits inside the first 167 positions,
    // because a zero would make strlen stop early.
    ASSERT_EQ(strlen(strDebugFont), 167u);
    for (int k = 0; k < 167; k++)
        EXPECT_EQ((unsigned char)strDebugFont[k], expected[k]) << "position " << k;
    // This scans the whole string, so no position other than 63 may hold an underscore either.
    EXPECT_EQ(strchr(strDebugFont, '_'), nullptr);
}

// Each offset must be strictly greater than the one before it, so swapping or merging two fields
// fails at the later field's index; sizes and exact offsets are not checked.
TEST(FontRecord, FieldsInOrder) {
    size_t offsets[] = {
        offsetof(Font, path),    offsetof(Font, map),   offsetof(Font, texture),
        offsetof(Font, columns), offsetof(Font, rows),  offsetof(Font, x),
        offsetof(Font, y),       offsetof(Font, size),  offsetof(Font, spacing),
        offsetof(Font, red),     offsetof(Font, green), offsetof(Font, blue),
        offsetof(Font, alpha),
    };
    // The loop starts at 1 so that each field is compared with the field listed just before it.
    for (size_t i = 1; i < sizeof offsets / sizeof offsets[0]; i++)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
}

/* ---------------------------------------------------------------------------
 * Timing text
 * ------------------------------------------------------------------------- */

struct Clock {
    // The first timing case expects 59.6 to print as 60, so the overlay shows this rate as a whole
    // number.
    float fpsRate;
    unsigned frameCount;
    float runTime;
    // This is written to demoSystem.demo_end and printed after the slash in the second line.
    float demoEnd;
};

// Overwrites the clock fields of the global demoSystem before formatting, and they keep these
// values afterwards, so a later test that reads them must set its own.
std::string timing_text(const Clock &clock, float load, int channels, const float *camera) {
    demoSystem.fpsRate = clock.fpsRate;
    demoSystem.frameCount = clock.frameCount;
    demoSystem.runTime = clock.runTime;
    demoSystem.demo_end = clock.demoEnd;
    char text[FONT_TEXT_MAX];
    // A NULL camera gives the three-line text; six floats add the camera block.
    overlay_timingText(text, sizeof text, load, channels, camera);
    return text;
}

TEST(TimingText, ThreeLinesWithoutACamera) {
    struct Case {
        Clock clock;
        float load;
        int channels;
        const char *text;
    } cases[] = {
        {{60.0f, 1234, 20.6f, 95.0f},
         1.5f,
         1,
         "fps 60\nframe 1234 second 20.6/95.0\nsound 1.5% channels 1"},
        /* no end time; nothing playing */
        {{59.6f, 0, 0.04f, 0.0f}, 0.0f, 0, "fps 60\nframe 0 second 0.0/0.0\nsound 0.0% channels 0"},
        {{1000.4f, 99999, 3600.25f, 7200.0f},
         12.34f,
         32,
         "fps 1000\nframe 99999 second 3600.2/7200.0\nsound 12.3% channels 32"},
    };
    // The third case shows one decimal place everywhere: 3600.25 prints as 3600.2 and 12.34 prints
    // as 12.3.
    for (const Case &c : cases)
        EXPECT_EQ(timing_text(c.clock, c.load, c.channels, NULL), c.text);
}

TEST(TimingText, EightLinesWithACamera) {
    /* location x, target x, location y, target y, location z, target z */
    const float camera[6] = {1.25f, 0.0f, -20.5f, 4.5f, 300.0f, -7.75f};
    // The camera array alternates location and target per axis, so 1.25 is printed as loc x (1.2)
    // and -7.75 as tgt z (-7.8).
    std::string text = timing_text({60.0f, 1234, 20.6f, 95.0f}, 1.5f, 1, camera);
    EXPECT_EQ(text, "fps 60\n"
                    "frame 1234 second 20.6/95.0\n"
                    "sound 1.5% channels 1\n"
                    "\n"
                    "camera position\n"
                    "loc x:   1.2 tgt x: 0.0\n"
                    "loc y: -20.5 tgt y: 4.5\n"
                    "loc z: 300.0 tgt z: -7.8\n");
}

// At 120 bpm a beat lasts 0.5 s and a bar has four beats, counted from 1. For example, 90 bpm at
// 60 s is 90 beats, which is bar 23, beat 3. With an offset of 3 s at time 0 the time is -6 beats,
// which reads -1:3.
TEST(TimingText, WithABeatGridTheTimeReadsAlsoInBarsAndBeats) {
    struct Case {
        float bpm, offset, runTime;
        const char *bars;
    } cases[] = {
        {120.0f, 0.0f, 0.0f, "1:1"},
        {120.0f, 0.0f, 0.5f, "1:2"},
        {120.0f, 0.0f, 1.99f, "1:4"},
        {120.0f, 0.0f, 2.0f, "2:1"},
        {120.0f, 0.1f, 2.1f, "2:1"}, /* a float time next to a beat is on it */
        {90.0f, 0.0f, 60.0f, "23:3"},
        /* before the first beat: bar 0, then back into negative bars */
        {120.0f, 1.0f, 0.5f, "0:4"},
        {120.0f, 1.0f, 0.0f, "0:3"},
        {120.0f, 3.0f, 0.0f, "-1:3"},
    };
    for (const Case &c : cases) {
        demoSystem.bpm = c.bpm;
        demoSystem.beat_offset = c.offset;
        char expected[128];
        snprintf(expected, sizeof expected,
                 "fps 60\nframe 10 second %.1f/95.0 bar %s\nsound 0.0%% channels 0",
                 (double)c.runTime, c.bars);
        EXPECT_EQ(timing_text({60.0f, 10, c.runTime, 95.0f}, 0.0f, 0, NULL), expected);
    }
    // demoSystem is shared by every test, and the other timing cases expect no bar field, so the
    // beat grid is turned off again.
    demoSystem.bpm = 0.0f;
    demoSystem.beat_offset = 0.0f;
}

// A camera coordinate of 1e30 prints with about 31 digits, so the camera block alone overflows the
// font buffer.
TEST(TimingText, AnOverlongTextIsCutToTheFontBuffer) {
    const float camera[6] = {1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
    char text[FONT_TEXT_MAX];
    // Filling the buffer with 'x' means strlen can only stop at a terminator that the function
    // wrote.
    memset(text, 'x', sizeof text);
    demoSystem.frameCount = 1;
    int full = overlay_timingText(text, sizeof text, 0.0f, 0, camera);
    // The return value counts the whole text that would have been written, not the part that
    // fitted.
    EXPECT_GT(full, FONT_TEXT_MAX - 1);
    EXPECT_EQ(strlen(text), (size_t)FONT_TEXT_MAX - 1);
}

} // namespace

}  // namespace font_test
