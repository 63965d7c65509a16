/*
 * script_e2e_test.cpp - scripts as a user meets them in the real program: one
 * written on another system plays, and the lenient reading's warnings. The
 * reader's fatal messages are checked in process (tests/unit/script_test.cpp),
 * the fatal path itself in tests/e2e/startup_test.cpp.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace script_e2e_test {

static int line_count(const std::string &text) {
    int count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

static void replace_all(std::string &text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(ScriptPlay, CrLfScriptPlaysToTheEnd) {
    DemoDir dir;
    std::string script = "; a demo written on another system\n" + e2e_windowed() +
                         "demo_name CRLF demo\nrecord 1\n\n" + e2e_loadingSection(dir, 0, 0.2f) +
                         "layer 0\n; done\n";
    replace_all(script, "\n", "\r\n");
    dir.write("s.txt", script);
    dir.write("video/.keep", "");
    DemoRun run = dir.run("s.txt");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

/* Author mistakes that the lenient reading passes: one line each on standard
 * error at start-up, at the script's line, and the demo plays as before. */
TEST(ScriptWarnings, EachPrintsOneLineAndTheDemoPlays) {
    struct Case {
        const char *lines; /* added to a good section */
        const char *warning;
    } cases[] = {
        {"start O\n",
         "s.txt:{line}: Warning: no number in 'O' for start, line {line}; the value stays 0\n"},
        {"layer two\n",
         "s.txt:{line}: Warning: no number in 'two' for layer, line {line}; the value stays 1\n"},
        {"param 1 - 1\n",
         "s.txt:{line}: Warning: '-' is not a number, line {line}; the value stays 0\n"},
        {"param 1 x 1\n",
         "s.txt:{line}: Warning: param reading stopped at 'x 1', line {line}; floats read: 1\n"},
        {"param 1 1 ; x\nparam {1, 2} x\nparam 3\n", ""},
        {"sync 0.5 beats\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        DemoDir dir;
        std::string script = e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f) +
                             "[efxInverse]\nend 0.2\nlayer 1\n" + c.lines;
        std::string expected = c.warning;
        int last = line_count(script);
        replace_all(expected, "{line}", std::to_string(last - line_count(c.lines) + 1));
        dir.write("s.txt", script);
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, expected);
    }
}

TEST(ScriptWarnings, GlobalWithoutANumberKeepsItsDefault) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + "gl_rttWidth wide\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0);
    std::string line = std::to_string(line_count(e2e_windowed()) + 1);
    EXPECT_EQ(run.err, "s.txt:" + line + ": Warning: no number in 'wide' for gl_rttWidth, line " +
                           line + "; the value stays 256\n");
}

}  // namespace script_e2e_test
