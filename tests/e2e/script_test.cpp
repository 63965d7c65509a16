/*
 * script_test.cpp - script errors as a user meets them: the real program on a
 * bad script prints the exact message on standard error, nothing on standard
 * output, and exits with status 255.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>

#include <string>

// Appends `line` `count` times, so a zero or negative count gives an empty string; for example,
// "sync 0.1\n" with 65 gives 65 lines, one more than the limit the case probes.
static std::string repeat_lines(const std::string &line, int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += line;
    return text;
}

// Counts newline characters. Every script built here ends with '\n', so the count is also the
// number of the script's last line: "a\nb\n" gives 2.
static int line_count(const std::string &text) {
    int count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

static void replace_all(std::string &text, const std::string &from, const std::string &to) {
    // The next search starts past the inserted text (at + to.size()), so a replacement that
    // contains `from` is not found again. Turning "\n" into "\r\n" would otherwise find the same
    // '\n' forever.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

/* A script that is fine up to its last line, which the case adds. */
static std::string good_start(const DemoDir &dir) {
    // The [efxFader] header comes last, so whatever line a case appends is read as a variable of
    // that section and not as a global.
    return e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f) + "[efxFader]\n";
}

// One bad script and the exact standard-error text it must produce. The script builder gets the
// case's DemoDir because the loading section it adds is built from that folder.
struct ErrorCase {
    const char *name;
    std::string (*script)(const DemoDir &dir);
    /* {line} stands for the number of the script's last line */
    const char *message;
};

static const ErrorCase errorCases[] = {
    {"unknown section", [](const DemoDir &) { return e2e_windowed() + "[efxFaders]\n"; },
     "Script: unknown section 'efxFaders', line {line}"},
    {"blank before the bracket", [](const DemoDir &) { return e2e_windowed() + "[efxFader ]\n"; },
     "Script: unknown section 'efxFade', line {line}"},
    {"header word too long",
     [](const DemoDir &) { return e2e_windowed() + "[" + std::string(64, 'w') + "]\n"; },
     "Script: section name longer than 63 characters, line {line}"},
    {"negative start", [](const DemoDir &dir) { return good_start(dir) + "start -1\n"; },
     "Script: invalid section start, line {line}"},
    {"NaN start", [](const DemoDir &dir) { return good_start(dir) + "start nan\n"; },
     "Script: invalid section start, line {line}"},
    {"end at start", [](const DemoDir &dir) { return good_start(dir) + "start 2\nend 2\n"; },
     "Script: invalid section duration, line {line}"},
    {"end before start", [](const DemoDir &dir) { return good_start(dir) + "start 2\nend 1\n"; },
     "Script: invalid section duration, line {line}"},
    {"NaN duration", [](const DemoDir &dir) { return good_start(dir) + "end nan\n"; },
     "Script: invalid section duration, line {line}"},
    {"65th sync",
     [](const DemoDir &dir) { return good_start(dir) + repeat_lines("sync 0.1\n", 65); },
     "Script: too many syncs (limited to 64), line {line}"},
    {"65th param line",
     [](const DemoDir &dir) { return good_start(dir) + repeat_lines("param 1\n", 65); },
     "Script: too many params (limited to 64), line {line}"},
    {"param line after 64 params",
     [](const DemoDir &dir) {
         // Eight lines of eight floats hold exactly 64 params, so the ninth line fails even with
         // no number on it. The 64 limit counts floats, not param lines.
         return good_start(dir) + repeat_lines("param 1 2 3 4 5 6 7 8\n", 8) + "param\n";
     },
     "Script: too many params (limited to 64), line {line}"},
    {"too many floats",
     [](const DemoDir &dir) {
         // Six lines of ten make 60 floats, and the vector's five push the count to 65. The
         // message quotes the vector's whole text, including the "; five" after it.
         return good_start(dir) + repeat_lines("param 1 2 3 4 5 6 7 8 9 10\n", 6) +
                "param {61, 62, 63, 64, 65} ; five\n";
     },
     "Script: too many floats in vector '{61, 62, 63, 64, 65} ; five'"},
    {"65th spline",
     [](const DemoDir &dir) { return good_start(dir) + repeat_lines("spline a.spl\n", 65); },
     "Script: too many splines (limited to 64), line {line}"},
    {"65th string",
     [](const DemoDir &dir) { return good_start(dir) + repeat_lines("string a.tga\n", 65); },
     "Script: too many strings (limited to 64), line {line}"},
    {"spline without a file", [](const DemoDir &dir) { return good_start(dir) + "spline\n"; },
     "Script: spline without a file name, line {line}"},
    {"NaN spline duration",
     [](const DemoDir &dir) { return good_start(dir) + "end 1\nspline a.spl nan\n"; },
     "Script: invalid spline duration, line {line}"},
    {"global variable in a section", [](const DemoDir &dir) { return good_start(dir) + "fps 1\n"; },
     "Script: unknown section variable 'fps', line {line}"},
    {"unknown global variable", [](const DemoDir &) { return e2e_windowed() + "fsp 1\n"; },
     "Script: unknown variable 'fsp', line {line}"},
    {"leading blanks", [](const DemoDir &) { return std::string("  fps 1\n"); },
     "Script: unknown variable '', line 1"},
    {"key too long", [](const DemoDir &) { return e2e_windowed() + std::string(64, 'k') + " 1\n"; },
     "Script: key longer than 63 characters, line {line}"},
    {"recording at 0 frames per second",
     [](const DemoDir &dir) {
         // record_fps 0 is refused only because record 1 is set. The check comes after reading, so
         // its message carries no line.
         return e2e_windowed() + "record 1\nrecord_fps 0\n" + e2e_loadingSection(dir, 0, 0.2f);
     },
     "Script: record_fps must be above 0 and at most 1000 when recording"},
    {"EOF first", [](const DemoDir &) { return std::string("[EOF]\n") + e2e_windowed(); },
     "Script: loading section is not found"},
};

// Each case runs in a fresh folder, so no file from an earlier case can change the result. The
// case name labels every failed expectation.
TEST(ScriptErrors, EachStopsWithItsMessageAndStatus255) {
    for (const ErrorCase &c : errorCases) {
        DemoDir dir;
        std::string script = c.script(dir);
        std::string expected = c.message;
        // Every error here is on the script's last line, so its newline count is the number that
        // replaces {line}.
        replace_all(expected, "{line}", std::to_string(line_count(script)));
        dir.write("s.txt", script);
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.err, expected) << c.name;
        EXPECT_EQ(run.status, 255) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST(ScriptErrors, ScriptThatCannotBeReadStops) {
    DemoDir dir;
    dir.write("folder/file.txt", "");
    struct Case {
        const char *path;
        const char *message;
    } cases[] = {{"absent.txt", "Script not found"}, {"folder", "Script: read error, line 1"}};
    for (const Case &c : cases) {
        DemoRun run = dir.run(c.path);
        EXPECT_EQ(run.err, c.message) << c.path;
        EXPECT_EQ(run.status, 255) << c.path;
        EXPECT_EQ(run.out, "") << c.path;
    }
}

TEST(ScriptErrors, ArgumentsAfterTheFirstAreIgnored) {
    DemoDir dir;
    dir.write("bad.txt", "bogus 1\n");
    dir.write("good.txt", e2e_windowed() + "record 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    // Only the first argument is used: bad.txt fails on its first line, and the valid good.txt
    // after it is never reached.
    DemoRun run = dir.runArgs({"bad.txt", "good.txt"});
    EXPECT_EQ(run.err, "Script: unknown variable 'bogus', line 1");
    EXPECT_EQ(run.status, 255);
}

TEST(ScriptPlay, CrLfScriptPlaysToTheEnd) {
    DemoDir dir;
    std::string script = "; a demo written on another system\n" + e2e_windowed() +
                         "demo_name CRLF demo\nrecord 1\n\n" + e2e_loadingSection(dir, 0, 0.2f) +
                         "layer 0\n; done\n";
    // Every line ends in "\r\n" after this, the comment lines and the empty line included.
    replace_all(script, "\n", "\r\n");
    dir.write("s.txt", script);
    // Writing video/.keep makes the video folder exist for the recording that record 1 turns on.
    dir.write("video/.keep", "");
    DemoRun run = dir.run("s.txt");
    // A run that ended by itself, not by the harness's time limit.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

/* Author mistakes that the lenient reading passes: one line each on standard
 * error at start-up, and the demo plays as before. */
TEST(ScriptWarnings, EachPrintsOneLineAndTheDemoPlays) {
    // An empty warning means the lines must be read with no output at all: text after a ';', after
    // a braced vector, or after a sync value passes silently.
    struct Case {
        const char *lines; /* added to a good section */
        const char *warning;
    } cases[] = {
        {"start O\n", "Warning: no number in 'O' for start, line {line}; the value stays 0\n"},
        {"layer two\n", "Warning: no number in 'two' for layer, line {line}; the value stays 1\n"},
        {"param 1 - 1\n", "Warning: '-' is not a number, line {line}; the value stays 0\n"},
        {"param 1 x 1\n", "Warning: param reading stopped at 'x 1', line {line}; floats read: 1\n"},
        {"param 1 1 ; x\nparam {1, 2} x\nparam 3\n", ""},
        {"sync 0.5 beats\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        DemoDir dir;
        // The added lines follow a valid [efxInverse] section, so each is read as one of that
        // section's variables.
        std::string script = e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f) +
                             "[efxInverse]\nend 0.2\nlayer 1\n" + c.lines;
        std::string expected = c.warning;
        int last = line_count(script);
        // The warning is for the first added line. With a 20-line script and 3 added lines, that
        // is 20 - 3 + 1 = 18. Unlike errors, warnings end with '\n'.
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
    // The number is the line just after the windowed lines, the gl_rttWidth line, and the warning
    // says the default of 256 stays.
    EXPECT_EQ(run.err, "Warning: no number in 'wide' for gl_rttWidth, line " +
                           std::to_string(line_count(e2e_windowed()) + 1) +
                           "; the value stays 256\n");
}
