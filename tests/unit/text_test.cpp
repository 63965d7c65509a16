/*
 * text_test.cpp - user text in messages: control bytes show as \xHH, so a
 * script or a file name cannot retitle, clear or move about the terminal;
 * and a message after the export's progress line begins a line of its own.
 */
#include "kernel/demo.h"
#include "support/fatal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace text_test {

TEST(Text, ControlBytesShowAsHexAndTheRestStays) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain text; 1.5 {x}", "plain text; 1.5 {x}"},
        {"line\nfeed\n", "line\nfeed\n"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
        {"tab\tcr\rdel\x7f", "tab\\x09cr\\x0Ddel\\x7F"},
        {"\xc2\x9b"
         "2J c1",
         "\\xC2\\x9B2J c1"},                              /* C1 control in UTF-8 */
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"}, /* other UTF-8 stays */
        {"\x01", "\\x01"},
    };
    for (const Case &c : cases) {
        char out[256];
        EXPECT_EQ(std::string(dkernel_escape(c.text.c_str(), out, sizeof out)), c.shown);
    }
    /* cut to fit, never in the middle of an escape */
    char small[6];
    EXPECT_EQ(std::string(dkernel_escape("ab\x1b"
                                         "cd",
                                         small, sizeof small)),
              "ab");
}

TEST(Text, FatalMessagesAndWarningsEscapeWhatTheyCarry) {
    TempDir dir;
    std::string script = dir.write("s.txt", "\x1b]0;title\x07\x1b[2J 1\n");
    demoSystem.scriptPath = script.c_str();
    EXPECT_EQ(fatal_message([] { dkernel_loadScript(); }),
              "Script: unknown variable '\\x1B]0;title\\x07\\x1B[2J', line 1");

    testing::internal::CaptureStderr();
    dkernel_warning("Warning: '%s'\n", "\x1b[2J");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: '\\x1B[2J'\n");
    demoSystem = DemoSystem();
}

/* The progress line is updated in place and ends without a line feed. */
TEST(Text, AMessageNeverStartsOnTheProgressLine) {
    testing::internal::CaptureStderr();
    fputs("\rExport: frame 1/2 (50%)", stderr);
    dkernel_setProgressLine(true);
    dkernel_warning("first\n");
    dkernel_warning("second\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\rExport: frame 1/2 (50%)\nfirst\nsecond\n");
    EXPECT_FALSE(dkernel_progressLineOpen());
}

}  // namespace text_test
