/*
 * script_test.cpp - the command line and the script reader, in process.
 *
 * Each test writes a script to a temporary file, loads it under the throwing
 * error hook and looks at what landed in demoSystem, glDriver and the section
 * list. The exact fatal messages on the real program are in tests/e2e.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "sections/section_types.h"
#include "support/fatal.h"
#include "support/readme.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace script_test {

/* ---------------------------------------------------------------------------
 * Fixture
 * ------------------------------------------------------------------------- */

class ScriptTest : public ::testing::Test {
  protected:
    // Path of the empty temporary file made for this test; load() rewrites it for each script, and
    // demoSystem.scriptPath points into its buffer, so it must not change while a load runs.
    std::string path;

    // Globals are reset before the file is made, so a test starts from defaults even if an earlier
    // test without this fixture left state behind.
    void SetUp() override {
        reset();
        // mkstemp replaces the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/script-test-XXXXXX";
        // The descriptor is closed at once: only the unique name is wanted, and load() reopens the
        // file by name each time.
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path = pattern;
    }

    // The file is removed and the globals reset so that the next test, fixture or not, finds
    // neither.
    void TearDown() override {
        unlink(path.c_str());
        reset();
    }

    // Assigning value-initialised objects puts every field of both globals back to its initial
    // state; the loops below call this between cases so that each script is read on its own.
    static void reset() {
        demoSystem = DemoSystem();
        glDriver = GlDriver();
    }

    /* Loads `text` as the script; returns the fatal message, "" on success. */
    std::string load(const std::string &text) {
        // The temporary stream truncates the file and is closed at the end of the statement, so
        // the text is flushed before the loader opens it; binary mode keeps "\r\n" exactly as
        // written.
        std::ofstream(path, std::ios::binary) << text;
        // Only the pointer is stored; it stays valid because path is not touched until TearDown.
        demoSystem.scriptPath = path.c_str();
        // fatal_message runs the loader under the throwing error hook and gives back the fatal
        // text, or "" when the load finished.
        return fatal_message([] { dkernel_loadScript(); });
    }

    // Walks the next links from the head: section(0) is the first section of the script, and an
    // index past the end gives nullptr, which is why callers assert the count before using the
    // result.
    static Section *section(int index) {
        Section *s = demoSystem.sectionList;
        for (int i = 0; s && i < index; i++)
            s = s->next;
        return s;
    }

    // Counts the nodes of demoSystem.sectionList; an empty list gives 0.
    static int sectionCount() {
        int count = 0;
        for (Section *s = demoSystem.sectionList; s; s = s->next)
            count++;
        return count;
    }
};

// The three text_of overloads turn a stored value into text, so tables and section dumps compare
// as plain strings.
static std::string text_of(int32_t value) {
    return std::to_string(value);
}

// "%g" prints the shortest form, so 25.0f reads "25" and 12.5f reads "12.5", matching how the row
// values are written.
static std::string text_of(float value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// A null string prints as "(null)" so an unset pointer can be compared without being dereferenced.
static std::string text_of(const char *value) {
    return value ? value : "(null)";
}

/* Everything the reader stores for the sections, for comparing two loads. */
static std::string describe_sections() {
    // One line of the scalar fields per section, then one line of its list entries; strings and
    // spline names are bracketed so trailing blanks are kept visible in a comparison.
    std::string text;
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        text += "type " + text_of(s->type) + " start " + text_of(s->start) + " end " +
                text_of(s->end) + " duration " + text_of(s->duration) + " layer " +
                text_of(s->layer) + "\n";
        // Only the first count entries of each list are printed, so leftover slots past the count
        // never affect a comparison.
        for (int i = 0; i < s->syncCount; i++)
            text += " sync " + text_of(s->syncs[i]);
        for (int i = 0; i < s->paramCount; i++)
            text += " param " + text_of(s->params[i]);
        for (int i = 0; i < s->stringCount; i++)
            text += " string [" + text_of(s->strings[i]) + "]";
        for (int i = 0; i < s->splineCount; i++)
            text +=
                " spline [" + text_of(s->splineFiles[i]) + "] " + text_of(s->splineDurations[i]);
        text += "\n";
    }
    return text;
}

// Gives count copies of line joined together; a count of 0 gives "".
static std::string repeat_lines(const std::string &line, int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += line;
    return text;
}

/* ---------------------------------------------------------------------------
 * Command line
 * ------------------------------------------------------------------------- */

TEST(ScriptArguments, FirstArgumentIsTheScriptElseTheDefault) {
    // The arrays are static and writable so the argv pointers stay valid after the call, and the
    // test compares demoSystem.argv with them by pointer.
    static char program[] = "demoplayer", first[] = "mine.txt", second[] = "other.txt";
    static char *none[] = {program, nullptr};
    static char *one[] = {program, first, nullptr};
    static char *several[] = {program, first, second, nullptr};
    // argc 0 with a null argv and argc 1 both fall back to the default path; any argument after
    // the first is left unused here.
    struct Case {
        int argc;
        char **argv;
        const char *path;
    } cases[] = {
        {0, nullptr, "data/script.txt"},
        {1, none, "data/script.txt"},
        {2, one, "mine.txt"},
        {3, several, "mine.txt"},
    };
    // demoSystem is rebuilt for each case so a path stored by an earlier case cannot pass for the
    // default.
    for (const Case &c : cases) {
        demoSystem = DemoSystem();
        dkernel_getArguments(c.argc, c.argv);
        EXPECT_EQ(demoSystem.argc, c.argc);
        EXPECT_EQ(demoSystem.argv, c.argv);
        EXPECT_STREQ(demoSystem.scriptPath, c.path) << "argc " << c.argc;
    }
    // A plain TEST has no TearDown, so the globals are put back by hand for the tests that follow.
    demoSystem = DemoSystem();
}

TEST(ScriptArguments, BadOptionsStopWithTheUsageLine) {
    // Every refused command line ends with this usage text after its own message, so each expected
    // fatal is c.message + usage.
    const std::string usage = "Usage: demoplayer [--start T] [--end T] [--at T] [--paused] "
                              "[--watch] [--export FILE [--fps N] [--size WxH] [--lossless] "
                              "[--samples N]] [--check [--list FILE]] [--] [script]\n";
    // "--start" with nothing after it reports an empty time; "nan" is refused as a time; --fps
    // must lie in (0, 1000], so 0 and 1001 are the first values refused on each side.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--fast", "s.txt"}, "Unknown option '--fast'\n"},
        {{"-x"}, "Unknown option '-x'\n"},
        {{"--start", "soon", "s.txt"}, "Bad time 'soon' for --start\n"},
        {{"--end", "3s", "s.txt"}, "Bad time '3s' for --end\n"},
        {{"--start", "nan"}, "Bad time 'nan' for --start\n"},
        {{"--start"}, "Bad time '' for --start\n"},
        {{"--export", "out.mp4", "--fps", "0", "s.txt"},
         "Bad rate '0' for --fps: above 0 and at most 1000 frames a second\n"},
        {{"--export", "out.mp4", "--fps", "1001", "s.txt"},
         "Bad rate '1001' for --fps: above 0 and at most 1000 frames a second\n"},
        {{"--watch", "--export", "v.mp4", "s.txt"}, "--watch does not go with --export\n"},
        {{"--paused", "--export", "v.mp4", "s.txt"}, "--paused does not go with --export\n"},
        {{"--list", "files.txt", "s.txt"}, "--list is for --check\n"},
        {{"--check", "--list"}, "A file name is needed after --list\n"},
    };
    for (const Case &c : cases) {
        // The words are copied because argv needs mutable char pointers, and the copies must live
        // until the call returns.
        std::vector<std::string> words = c.args;
        std::vector<char *> argv = {const_cast<char *>("demoplayer")};
        for (std::string &word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        demoSystem = DemoSystem();
        // argc leaves out the trailing nullptr, so it is one less than the vector's size; for
        // {"-x"} argc is 2.
        EXPECT_EQ(fatal_message([&] { dkernel_getArguments((int)argv.size() - 1, argv.data()); }),
                  c.message + usage)
            << c.args[0];
    }
    // Same cleanup as the test above: nothing else resets demoSystem after a plain TEST.
    demoSystem = DemoSystem();
}

/* ---------------------------------------------------------------------------
 * Global variables
 * ------------------------------------------------------------------------- */

struct VariableRow {
    // The script key that sets the variable.
    const char *name;
    // Reads the current global and returns it as text, through the DEMO_FIELD or GL_FIELD lambdas
    // below.
    std::string (*read)();
    // The text expected after loading an empty script.
    const char *byDefault;
    const char *scriptValue; /* each row a different value, so crossed targets show */
};

// Each macro builds a lambda that captures nothing, so it converts to the plain function pointer
// that VariableRow::read holds.
#define DEMO_FIELD(field) [] { return text_of(demoSystem.field); }
#define GL_FIELD(field) [] { return text_of(glDriver.field); }

// One row per global variable of the script; numeric defaults are written as text_of prints them
// ("25", not "25.0").
static const VariableRow variableRows[] = {
    {"demo_name", DEMO_FIELD(demo_name), "Dravek", "My Demo"},
    {"fps", DEMO_FIELD(fps), "0", "3"},
    {"timing", DEMO_FIELD(timing), "0", "4"},
    {"debug", DEMO_FIELD(debug), "0", "5"},
    {"record", DEMO_FIELD(record), "0", "6"},
    {"record_fps", DEMO_FIELD(record_fps), "25", "12.5"},
    {"compress_tga", DEMO_FIELD(compress_tga), "0", "7"},
    {"loop", DEMO_FIELD(loop), "0", "8"},
    {"sound", DEMO_FIELD(sound), "1", "9"},
    {"bench", DEMO_FIELD(bench), "0", "10"},
    {"demo_start", DEMO_FIELD(demo_start), "0", "2.5"},
    {"demo_end", DEMO_FIELD(demo_end), "0", "90.75"},
    {"gl_fullscreen", GL_FIELD(fullscreen), "1", "11"},
    {"gl_panoramic", GL_FIELD(panoramic), "1", "12"},
    {"gl_info", GL_FIELD(info), "0", "13"},
    {"gl_extensions", GL_FIELD(extensions), "0", "14"},
    {"gl_width", GL_FIELD(width), "800", "320"},
    {"gl_height", GL_FIELD(height), "600", "240"},
    {"gl_bpp", GL_FIELD(bpp), "32", "16"},
    {"gl_zbuffer", GL_FIELD(zbuffer), "16", "24"},
    {"gl_stencil", GL_FIELD(stencil), "0", "15"},
    {"gl_rttWidth", GL_FIELD(rttWidth), "512", "256"},
    {"gl_rttHeight", GL_FIELD(rttHeight), "512", "128"},
};

// Writes one "name value" line per row, giving a script that sets every variable to its
// scriptValue.
static std::string every_variable_set() {
    std::string text;
    for (const VariableRow &row : variableRows)
        text += std::string(row.name) + " " + row.scriptValue + "\n";
    return text;
}

TEST_F(ScriptTest, EveryVariableHasItsDefault) {
    // Fixes the row count, so a variable added to the reader without a row here makes this test
    // fail rather than go unchecked.
    ASSERT_EQ(sizeof variableRows / sizeof variableRows[0], 23u);
    // An empty script is a complete, valid script: it sets nothing and makes no section.
    ASSERT_EQ(load(""), "");
    for (const VariableRow &row : variableRows)
        EXPECT_EQ(row.read(), row.byDefault) << row.name;
    EXPECT_EQ(demoSystem.sectionList, nullptr);
}

// The second load is run without reset(), so only the loader itself can bring the other variables
// back to their defaults.
TEST_F(ScriptTest, DefaultsReplaceWhatAnEarlierLoadSet) {
    ASSERT_EQ(load(every_variable_set()), "");
    // The list is emptied by hand; every other global keeps what the first load set.
    demoSystem.sectionList = nullptr;
    ASSERT_EQ(load("; nothing set\n"), "");
    for (const VariableRow &row : variableRows) {
        /* the loader leaves compress_tga alone; it starts at 0 with the process */
        std::string expected =
            std::string(row.name) == "compress_tga" ? row.scriptValue : row.byDefault;
        EXPECT_EQ(row.read(), expected) << row.name;
    }
}

// Distinct values per row make a key that writes the wrong field show up as a mismatch in two
// rows.
TEST_F(ScriptTest, EveryVariableIsSetByTheScript) {
    ASSERT_EQ(load(every_variable_set()), "");
    for (const VariableRow &row : variableRows)
        EXPECT_EQ(row.read(), row.scriptValue) << row.name;
}

// For each variable: the last of two lines wins; a line whose value does not convert leaves the
// earlier value; and such a line on its own leaves the default.
TEST_F(ScriptTest, RepeatedVariableTakesTheLastValueAndJunkChangesNothing) {
    for (const VariableRow &row : variableRows) {
        reset();
        std::string name = row.name;
        // "77" is written first and scriptValue second, so a reader that kept the first value
        // would fail here.
        ASSERT_EQ(load(name + " 77\n" + name + " " + row.scriptValue + "\n"), "") << name;
        EXPECT_EQ(row.read(), row.scriptValue) << name << " repeated";
        if (name == "demo_name")
            continue; /* any text is a caption */

        reset();
        ASSERT_EQ(load(name + " " + row.scriptValue + "\n" + name + " junk\n"), "") << name;
        EXPECT_EQ(row.read(), row.scriptValue) << name << " after junk";
        reset();
        ASSERT_EQ(load(name + " -\n"), "") << name;
        EXPECT_EQ(row.read(), row.byDefault) << name << " junk only";
    }
}

// Numbers are taken from the front of the value: "640px" gives 640, "480.9" into an integer field
// gives 480, and text after the number is ignored. demo_name keeps the whole rest of its line, the
// blanks and the comment included.
TEST_F(ScriptTest, ValuesConvertLikeScanf) {
    ASSERT_EQ(load("gl_width 640px\n"
                   "gl_height 480.9\n"
                   "record_fps 30 ; frames\n"
                   "demo_end\t\t12\n"
                   "demo_name My Demo  ; caption\n"),
              "");
    EXPECT_EQ(glDriver.width, 640);
    EXPECT_EQ(glDriver.height, 480);
    EXPECT_EQ(demoSystem.record_fps, 30.0f);
    EXPECT_EQ(demoSystem.demo_end, 12.0f);
    EXPECT_STREQ(demoSystem.demo_name, "My Demo  ; caption");
}

// The frame-rate check applies only when record is nonzero and runs after the whole script is
// read: a trailing [EOF] does not skip it, and 0.5 and exactly 1000 pass while 0, negatives, nan,
// inf and 1000.5 do not.
TEST_F(ScriptTest, RecordingNeedsAFrameRateTheClockCanStep) {
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"record 1\nrecord_fps 0\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 1\nrecord_fps -25\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 1\nrecord_fps nan\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 1\nrecord_fps 0\n[EOF]\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 1\nrecord_fps inf\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 1\nrecord_fps 1000.5\n",
         "Script: record_fps must be above 0 and at most 1000 when recording"},
        {"record 0\nrecord_fps 0\n", ""},
        {"record 1\nrecord_fps 0.5\n", ""},
        {"record 1\nrecord_fps 1000\n", ""},
    };
    for (const Case &c : cases) {
        reset();
        EXPECT_EQ(load(c.script), c.message) << c.script;
    }
}

/* The clock adds 1/record_fps in single precision: from 2^20 s on, 1/25 s
 * rounds away and the clock would stand still, writing frames for ever. The
 * check looks at both ends of the played range, and at infinite ends. */
TEST_F(ScriptTest, RecordingStopsWhereTheClockCouldNotAdvance) {
    // Message template: the first %s is the time the clock cannot pass, the second the frame rate.
    const char *stuck = "Script: the recording clock cannot advance past %s s in steps of 1/%s s";
    // Fills the template with the two texts as the reader prints them.
    auto message = [stuck](const char *time, const char *fps) {
        char text[256];
        snprintf(text, sizeof text, stuck, time, fps);
        return std::string(text);
    };
    // In single precision the spacing at 2^20 is 0.125, so a 1/25 s step (0.04) is less than half
    // of it and rounds away; 2^20 - 1 still advances. At 1000 fps the spacing at 2^15 is about
    // 0.0039, and a 0.001 s step is under half of it; at 2^14 it is just over half and still
    // counts. At 16 fps, 0.0625 is exactly half the spacing at 2^20, and that case fails as well.
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"record 1\n[loading]\nend 1048576\n", message("1048576", "25")},
        {"record 1\n[loading]\nend 1048575\n", ""},
        {"record 1\nrecord_fps 16\n[loading]\nend 1048576\n", message("1048576", "16")},
        {"record 1\n[loading]\nend inf\n", message("inf", "25")},
        {"record 1\ndemo_end 100\n[loading]\nend 1e9\n", ""},
        {"record 1\ndemo_end 2e6\n[loading]\nend 1e9\n", message("2000000", "25")},
        {"record 1\ndemo_start 2e6\n[loading]\nend 2000001\n", message("2000001", "25")},
        {"record 1\ndemo_start 3e6\n[loading]\nend 1e6\n", ""}, /* nothing in the range */
        {"record 1\nrecord_fps 1000\n[loading]\nend 16384\n", ""},
        {"record 1\nrecord_fps 1000\n[loading]\nend 32768\n", message("32768", "1000")},
        {"record 0\n[loading]\nend 1e9\n", ""},
    };
    // Each script is read on fresh globals, so a record or record_fps from one case cannot carry
    // into the next.
    for (const Case &c : cases) {
        reset();
        EXPECT_EQ(load(c.script), c.message) << c.script;
    }
}

TEST_F(ScriptTest, PlayedRangeMustBeFinite) {
    for (const char *name : {"demo_start", "demo_end"}) {
        for (const char *value : {"nan", "inf", "-inf", "1e39"}) {
            reset();
            std::string script = std::string("fps 0\n") + name + " " + value + "\n";
            EXPECT_EQ(load(script),
                      std::string("Script: ") + name + " must be a finite number, line 2")
                << script;
        }
        // A finite value passes once the refused ones are ruled out.
        reset();
        EXPECT_EQ(load(std::string(name) + " 12.5\n"), "");
    }
}

/* A string value takes the whole rest of its line, so a comment there would
 * become part of a file name or the window title. */
TEST_F(ScriptTest, ReadmeScriptsHoldNoCommentInTheirValues) {
    // all_doc_scripts gives the example scripts; the assertion keeps the test from passing with
    // nothing to check.
    std::vector<std::string> scripts = all_doc_scripts();
    ASSERT_FALSE(scripts.empty());
    for (const std::string &script : scripts) {
        reset();
        ASSERT_EQ(load(script), "") << script;
        EXPECT_EQ(strchr(demoSystem.demo_name, ';'), nullptr) << demoSystem.demo_name;
        for (Section *s = demoSystem.sectionList; s; s = s->next) {
            for (int i = 0; i < s->stringCount; i++)
                EXPECT_EQ(strchr(s->strings[i], ';'), nullptr) << s->strings[i];
            for (int i = 0; i < s->splineCount; i++)
                EXPECT_EQ(strchr(s->splineFiles[i], ';'), nullptr) << s->splineFiles[i];
        }
    }
}

/* ---------------------------------------------------------------------------
 * Splitting a line
 * ------------------------------------------------------------------------- */

TEST(ScriptKeyValue, SplitsAtTheFirstBlankAndKeepsTheRestOfTheLine) {
    // The key runs up to the first blank or tab, the blanks after it are skipped, and the value is
    // the rest of the line. A final "\r\n" is dropped and a lone "\r" ends the value, but blanks
    // inside the value and at its end are kept. A line that starts with a blank has an empty key,
    // and ';' is an ordinary character here.
    struct Case {
        const char *line;
        const char *key;
        const char *value;
    } cases[] = {
        {"fps 1", "fps", "1"},
        {"fps 1\n", "fps", "1"},
        {"fps\t \t1\r\n", "fps", "1"},
        {"string a b ; c  \n", "string", "a b ; c  "},
        {"k\tv\tw\n", "k", "v\tw"},
        {"key\r\n", "key", ""},
        {"key", "key", ""},
        {"key   ", "key", ""},
        {"  fps 1\n", "", "fps 1"},
        {"   \n", "", ""},
        {"", "", ""},
        {"a;b c", "a;b", "c"},
        {"v 1\rtail", "v", "1"},
    };
    for (const Case &c : cases) {
        // One extra byte in each buffer for the terminating zero.
        char key[SCRIPT_KEY_MAX + 1];
        char value[SCRIPT_LINE_MAX + 1];
        int length = getKeyValue(c.line, key, value);
        EXPECT_STREQ(key, c.key) << "line [" << c.line << "]";
        EXPECT_STREQ(value, c.value) << "line [" << c.line << "]";
        // The return value is the length of the key as written, which for a key that fits is the
        // length of what was copied.
        EXPECT_EQ(length, (int)strlen(c.key));
    }
}

// A 70-character key is cut to SCRIPT_KEY_MAX characters in the buffer, but 70 is returned, so a
// caller can tell the key was cut.
TEST(ScriptKeyValue, LongKeyIsCutButItsLengthReported) {
    std::string line = std::string(70, 'k') + " value";
    char key[SCRIPT_KEY_MAX + 1];
    char value[SCRIPT_LINE_MAX + 1];
    EXPECT_EQ(getKeyValue(line.c_str(), key, value), 70);
    EXPECT_EQ(std::string(key), std::string(SCRIPT_KEY_MAX, 'k'));
    EXPECT_STREQ(value, "value");
}

/* ---------------------------------------------------------------------------
 * Float vectors
 * ------------------------------------------------------------------------- */

TEST(ScriptFloatVector, ReadsTheLeadingRunOfNumbers) {
    // Braces, commas and blanks count as separators. Reading stops at the first word that is not a
    // number, such as "+2", "}" or the second "." of "1.2.3". A lone "-" still takes a slot but
    // leaves its old value there. The returned count never goes past the limit.
    struct Case {
        const char *text;
        int limit;
        std::vector<float> expected; /* out starts filled with 9 */
        int count;
    } cases[] = {
        {"{1.0, 2.0, -3}", 8, {1, 2, -3, 9}, 3},
        {"1.0 2.0 -3", 8, {1, 2, -3, 9}, 3},
        {"\t{{1,,\t2 ", 8, {1, 2, 9}, 2},
        {"1e5", 8, {1, 9}, 1},
        {"+2", 8, {9}, 0},
        {"1 +2 3", 8, {1, 9}, 1},
        {"1 2 } 3", 8, {1, 2, 9}, 2},
        {"1 - 3", 8, {1, 9, 3, 9}, 3}, /* a lone "-" counts and keeps the old value */
        {"-", 8, {9, 9}, 1},
        {".5 -.25 1.2.3", 8, {0.5f, -0.25f, 1.2f, 9}, 3},
        {"", 8, {9}, 0},
        {"1 2", 2, {1, 2, 9}, 2}, /* filling the room exactly is fine */
        {"", 0, {9}, 0},
    };
    for (const Case &c : cases) {
        // Every slot starts at 9, so the entries after count show whether anything was written
        // past the numbers read.
        float out[16];
        for (float &f : out)
            f = 9.0f;
        // Starting at -1 shows whether the function returned at all, since 0 is a valid count.
        int count = -1;
        EXPECT_EQ(fatal_message([&] { count = getFloatVector(c.text, out, c.limit); }), "")
            << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(out[i], c.expected[i]) << c.text << " float " << i;
    }
}

// One number more than the limit is fatal, even with a limit of 0. The message quotes the whole
// text, and no slot past the limit is written before the stop.
TEST(ScriptFloatVector, MoreNumbersThanTheLimitStopWithTheWholeText) {
    struct Case {
        const char *text;
        int limit;
    } cases[] = {{"1 2 3", 2}, {"{4, 5}", 1}, {"7", 0}};
    for (const Case &c : cases) {
        float out[4] = {0, 0, 0, 0};
        EXPECT_EQ(fatal_message([&] { getFloatVector(c.text, out, c.limit); }),
                  std::string("Script: too many floats in vector '") + c.text + "'");
        for (int i = c.limit; i < 4; i++)
            EXPECT_EQ(out[i], 0.0f) << "nothing written past the limit: " << c.text;
    }
}

/* ---------------------------------------------------------------------------
 * Headers and line handling
 * ------------------------------------------------------------------------- */

TEST_F(ScriptTest, EveryTypeNameMakesASectionInScriptOrder) {
    // The headers are written in reverse table order. Sections must still come out in script
    // order, so section(i) holds type COUNT-1-i, while getSectionByName maps each name back to its
    // table index.
    const char *names[SECTION_TYPE_COUNT];
    for (int i = 0; i < SECTION_TYPE_COUNT; i++)
        names[i] = sectionFunction[i].name;
    std::string text;
    for (int i = SECTION_TYPE_COUNT - 1; i >= 0; i--)
        text += std::string("[") + names[i] + "]\n";
    ASSERT_EQ(load(text), "");
    ASSERT_EQ(sectionCount(), SECTION_TYPE_COUNT);
    for (int i = 0; i < SECTION_TYPE_COUNT; i++) {
        EXPECT_EQ(section(i)->type, SECTION_TYPE_COUNT - 1 - i);
        EXPECT_EQ(getSectionByName(names[i]), i);
    }
    // A section records the line of its header: 1 for the first, SECTION_TYPE_COUNT for the last.
    EXPECT_EQ(section(0)->line, 1) << "the line of its header";
    EXPECT_EQ(section(SECTION_TYPE_COUNT - 1)->line, SECTION_TYPE_COUNT);
    // A value-initialised Section that gets only the three fields the reader sets on a header must
    // match byte for byte.
    Section zero = Section();
    zero.type = section(0)->type;
    zero.next = section(0)->next;
    zero.line = section(0)->line;
    EXPECT_EQ(memcmp(section(0), &zero, sizeof zero), 0) << "a new section is zero-filled";
    // Names are matched with case, and EOF and the empty word are not section types.
    EXPECT_EQ(getSectionByName("Loading"), -1);
    EXPECT_EQ(getSectionByName("EOF"), -1);
    EXPECT_EQ(getSectionByName(""), -1);
}

// After '[' the blanks are skipped, one word is read, and its last character is dropped whatever
// it is. So "[loading)" works, "[efxFader ]" looks up "efxFade", and "[loading" looks up "loadin".
// A word of 64 characters gives a 63-character name; 65 is refused.
TEST_F(ScriptTest, HeaderTakesTheWordAndDropsItsLastCharacter) {
    std::string longWord(SCRIPT_KEY_MAX + 1, 'w');
    std::string longest(SCRIPT_KEY_MAX, 'w');
    struct Case {
        std::string line;
        std::string message; /* "" when the header is a loading section */
    } cases[] = {
        {"[loading]", ""},
        {"[ loading]", ""},
        {"[\t loading]\r", ""},
        {"[loading] trailing words", ""},
        {"[loading)", ""},
        {"[efxFader ]", "Script: unknown section 'efxFade', line 1"},
        {"[loading", "Script: unknown section 'loadin', line 1"},
        {"[Loading]", "Script: unknown section 'Loading', line 1"},
        {"[]", "Script: unknown section '', line 1"},
        {"[", "Script: unknown section '', line 1"},
        {"[EOF", "Script: unknown section 'EO', line 1"},
        {"[" + longest + "]", "Script: unknown section '" + longest + "', line 1"},
        {"[" + longWord + "]", "Script: section name longer than 63 characters, line 1"},
    };
    for (const Case &c : cases) {
        reset();
        EXPECT_EQ(load(c.line + "\n"), c.message) << c.line;
        if (c.message.empty()) {
            ASSERT_EQ(sectionCount(), 1) << c.line;
            EXPECT_EQ(section(0)->type, 0) << c.line;
        }
    }
}

// "[ EOF]" ends the reading: the later "fps 2", "[bogus]" and other text have no effect. An [EOF]
// before any header leaves the list empty.
TEST_F(ScriptTest, EofHeaderIgnoresTheRestOfTheFile) {
    ASSERT_EQ(load("fps 1\n[loading]\nstart 1\n[ EOF]\n[bogus]\nnonsense here\nfps 2\n"), "");
    EXPECT_EQ(demoSystem.fps, 1);
    ASSERT_EQ(sectionCount(), 1);
    EXPECT_EQ(section(0)->start, 1.0f);

    reset();
    ASSERT_EQ(load("[EOF]\n[loading]\n"), "");
    EXPECT_EQ(demoSystem.sectionList, nullptr);
}

TEST_F(ScriptTest, CommentsAndBlankLinesAreSkippedButCounted) {
    EXPECT_EQ(load("; comment\n\n\r\n;\nbogus 1\n"), "Script: unknown variable 'bogus', line 5");
    reset();
    EXPECT_EQ(load("[loading]\n; x\n\nlayer 1\nfps 1\n"),
              "Script: unknown section variable 'fps', line 5");
}

// Leading blanks leave the key empty, and the empty key is refused like any unknown name.
TEST_F(ScriptTest, LineOfBlanksHasAnEmptyKey) {
    EXPECT_EQ(load("  fps 1\n"), "Script: unknown variable '', line 1");
    reset();
    EXPECT_EQ(load("[loading]\n \t\n"), "Script: unknown section variable '', line 2");
}

// The same script with "\r\n" line ends must give the same sections, caption and width as with
// "\n".
TEST_F(ScriptTest, CrLfScriptReadsLikeLf) {
    const std::string lf = "; demo\n"
                           "demo_name My Demo\n"
                           "gl_width 640\n"
                           "\n"
                           "[loading]\n"
                           "start 1\n"
                           "end 3\n"
                           "layer -2\n"
                           "sync 2.5\n"
                           "param {1, 2}\n"
                           "string data/a.jpg ; logo \n"
                           "spline cam.spl\n"
                           "spline obj.spl 7.5\n"
                           "[efxFader]\n"
                           "end 2\n";
    // Rewrites each "\n" of the LF text as "\r\n" and copies every other character unchanged.
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    ASSERT_EQ(load(lf), "");
    std::string expected = describe_sections();
    EXPECT_STREQ(demoSystem.demo_name, "My Demo");
    reset();
    ASSERT_EQ(load(crlf), "");
    EXPECT_EQ(describe_sections(), expected);
    EXPECT_STREQ(demoSystem.demo_name, "My Demo");
    EXPECT_EQ(glDriver.width, 640);
}

/* A line of the file is one line whatever its length: a comment stays a
 * comment to its end (a key past its 255th character takes no effect), and
 * the lines after a long one keep their numbers. Any other line must fit in
 * 255 characters; one of exactly 255 does, with either line end. */
TEST_F(ScriptTest, ALongLineIsOneLineACommentStaysACommentAnyOtherMustFit) {
    // One ';', 254 blanks and then "fps 1": the key starts past the 255th character, making a
    // 260-character comment line.
    std::string longComment = ";" + std::string(SCRIPT_LINE_MAX - 1, ' ') + "fps 1";
    // 7 + 255 = 262 characters: too long for a line that is not a comment.
    std::string longString = "string " + std::string(SCRIPT_LINE_MAX, 'a');
    // 7 + 248 = 255 characters: exactly the longest line accepted.
    std::string fullString = "string " + std::string(SCRIPT_LINE_MAX - 7, 'a');
    ASSERT_EQ(fullString.size(), (size_t)SCRIPT_LINE_MAX);
    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {longComment + "\nbogus 1\n", "Script: unknown variable 'bogus', line 2"},
        {longComment + "\r\nbogus 1\r\n", "Script: unknown variable 'bogus', line 2"},
        {"[loading]\n" + longString + "\nbogus\n",
         "Script: line too long (limited to 255 characters), line 2"},
        {"[loading]\n" + fullString + "\nbogus\n",
         "Script: unknown section variable 'bogus', line 3"},
        {"[loading]\n" + fullString + "\r\nbogus\r\n",
         "Script: unknown section variable 'bogus', line 3"},
        {"[loading]\n" + fullString, ""},
    };
    for (const Case &c : cases) {
        // Only the first 12 characters go in the trace, since the scripts are several hundred
        // long.
        SCOPED_TRACE(c.text.substr(0, 12) + " / " + c.message);
        reset();
        EXPECT_EQ(load(c.text), c.message);
    }
    reset();
    ASSERT_EQ(load(longComment + "\n"), "");
    // A comment line longer than the limit is skipped whole, so its tail is never read as a key.
    EXPECT_EQ(demoSystem.fps, 0) << "a key in a comment past its 255th character";
    reset();
    ASSERT_EQ(load("[loading]\n" + fullString + "\n"), "");
    ASSERT_EQ(section(0)->stringCount, 1);
    EXPECT_EQ(std::string(section(0)->strings[0]), std::string(SCRIPT_LINE_MAX - 7, 'a'));
}

// A 63-character key is still looked up, and reported as unknown; one of 64 is refused before any
// lookup, both outside and inside a section.
TEST_F(ScriptTest, KeyOfMoreThan63CharactersIsRefused) {
    std::string longest(SCRIPT_KEY_MAX, 'k');
    std::string tooLong(SCRIPT_KEY_MAX + 1, 'k');
    EXPECT_EQ(load(longest + " 1\n"), "Script: unknown variable '" + longest + "', line 1");
    reset();
    EXPECT_EQ(load("fps 1\n" + tooLong + " 1\n"), "Script: key longer than 63 characters, line 2");
    reset();
    EXPECT_EQ(load("[loading]\n" + tooLong + "\n"),
              "Script: key longer than 63 characters, line 2");
}

TEST_F(ScriptTest, MissingOrUnreadableScriptStops) {
    demoSystem.scriptPath = "/nonexistent/dir/script.txt";
    EXPECT_EQ(fatal_message([] { dkernel_loadScript(); }), "Script not found");
    demoSystem.scriptPath = nullptr;
    EXPECT_EQ(fatal_message([] { dkernel_loadScript(); }), "Script not found");
    demoSystem.scriptPath = "/tmp";
    EXPECT_EQ(fatal_message([] { dkernel_loadScript(); }), "Script: read error, line 1");
}

// Counts the entries of /proc/self/fd, which include "." and ".." and this directory's own
// descriptor. The extra entries are the same on every call, so only a difference between two
// counts matters. Without /proc the result is -1, and the assertion below fails.
static int open_file_count() {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (readdir(dir))
        count++;
    closedir(dir);
    return count;
}

// Each script stops on a different path: unknown variable, unknown section, a vector past the list
// (7 × 8 = 56 params, then 9 more against 8 free places), spline without a file, and the record
// check made after reading.
TEST_F(ScriptTest, FailureLeavesNoScriptFileOpen) {
    std::string failing[] = {
        "bogus 1\n",
        "[nothing]\n",
        "[loading]\n" + repeat_lines("param 1 2 3 4 5 6 7 8\n", 7) + "param 1 2 3 4 5 6 7 8 9\n",
        "[loading]\nspline\n",
        "record 1\nrecord_fps 0\n",
    };
    int before = open_file_count();
    ASSERT_GT(before, 0);
    for (const std::string &text : failing) {
        reset();
        EXPECT_NE(load(text), "") << text;
        // The descriptor count must match after every fatal stop, so no path leaves the script
        // file open.
        EXPECT_EQ(open_file_count(), before) << text;
    }
}

/* ---------------------------------------------------------------------------
 * Section variables
 * ------------------------------------------------------------------------- */

TEST_F(ScriptTest, SectionKeywordsFillTheCurrentSection) {
    // "sync x" still adds an entry, with value 0, and "string" keeps its text with the comment and
    // a trailing blank. A spline word after the duration is ignored, and the spline itself is not
    // loaded here.
    ASSERT_EQ(load("[loading]\n"
                   "start 1.5\n"
                   "end 4\n"
                   "layer -2\n"
                   "sync 2\n"
                   "sync x\n"
                   "param 1 2\n"
                   "string data/a.jpg ; logo\n"
                   "string data/b.jpg \n"
                   "spline cam.spl 7.5 extra\n"
                   "[genSound]\n"
                   "layer 3\n"),
              "");
    ASSERT_EQ(sectionCount(), 2);
    Section *s = section(0);
    EXPECT_EQ(s->start, 1.5f);
    EXPECT_EQ(s->end, 4.0f);
    // 4 - 1.5 = 2.5: the duration is taken as end minus start.
    EXPECT_EQ(s->duration, 2.5f);
    EXPECT_EQ(s->layer, -2);
    ASSERT_EQ(s->syncCount, 2);
    EXPECT_EQ(s->syncs[0], 2.0f);
    EXPECT_EQ(s->syncs[1], 0.0f);
    ASSERT_EQ(s->paramCount, 2);
    ASSERT_EQ(s->stringCount, 2);
    EXPECT_STREQ(s->strings[0], "data/a.jpg ; logo");
    EXPECT_STREQ(s->strings[1], "data/b.jpg ");
    ASSERT_EQ(s->splineCount, 1);
    EXPECT_STREQ(s->splineFiles[0], "cam.spl");
    EXPECT_EQ(s->splineDurations[0], 7.5f);
    EXPECT_EQ(s->splines[0], nullptr);

    // The second header starts from zero: only its type (index 19 of the table) and its layer are
    // set.
    Section *sound = section(1);
    EXPECT_EQ(sound->type, 19);
    EXPECT_EQ(sound->layer, 3);
    EXPECT_EQ(sound->start, 0.0f);
    EXPECT_EQ(sound->end, 0.0f);
    EXPECT_EQ(sound->duration, 0.0f);
    EXPECT_EQ(sound->paramCount, 0);
}

// The duration is computed when "end" is read, from the start known then (0), so 10 - 0 = 10; the
// later "start 4" does not change it.
TEST_F(ScriptTest, EndBeforeStartKeepsTheDurationFromZero) {
    ASSERT_EQ(load("[loading]\nend 10\nstart 4\n"), "");
    EXPECT_EQ(section(0)->start, 4.0f);
    EXPECT_EQ(section(0)->end, 10.0f);
    EXPECT_EQ(section(0)->duration, 10.0f);
}

// "-0" is accepted as a start. An end equal to or before the start is reported on the end line.
// "end junk" leaves the end at 0, so the duration check fails there as well.
TEST_F(ScriptTest, SectionTimesRefuseNegativeNanAndEmptyRanges) {
    struct Case {
        const char *block;
        const char *message;
    } cases[] = {
        {"start 0\nend 0.2\n", ""},
        {"start -0\nend 1\n", ""},
        {"start -1\n", "Script: invalid section start, line 2"},
        {"start nan\n", "Script: invalid section start, line 2"},
        {"start 2\nend 2\n", "Script: invalid section duration, line 3"},
        {"start 2\nend 1\n", "Script: invalid section duration, line 3"},
        {"end nan\n", "Script: invalid section duration, line 2"},
        {"end junk\n", "Script: invalid section duration, line 2"},
    };
    for (const Case &c : cases) {
        reset();
        EXPECT_EQ(load(std::string("[loading]\n") + c.block), c.message) << c.block;
    }
}

// A spline without a usable duration takes the section's duration at that line: 0 before "end", 10
// (12 - 2) after it. "abc" counts as no duration, while an explicit 0 is kept.
TEST_F(ScriptTest, SplineDurationComesFromTheLineOrTheDurationSoFar) {
    ASSERT_EQ(load("[genCamera]\n"
                   "start 2\n"
                   "spline before.spl\n"
                   "spline early.spl 7.5\n"
                   "end 12\n"
                   "spline after.spl\n"
                   "spline late.spl 7.5\n"
                   "spline junk.spl abc\n"
                   "spline zero.spl 0\n"),
              "");
    Section *s = section(0);
    struct Expected {
        const char *file;
        float duration;
    } expected[] = {{"before.spl", 0.0f}, {"early.spl", 7.5f}, {"after.spl", 10.0f},
                    {"late.spl", 7.5f},   {"junk.spl", 10.0f}, {"zero.spl", 0.0f}};
    ASSERT_EQ(s->splineCount, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(s->splineFiles[i], expected[i].file);
        EXPECT_EQ(s->splineDurations[i], expected[i].duration) << expected[i].file;
    }
}

// "end inf" makes the duration infinite, and the spline that inherits it is refused on its own
// line (3).
TEST_F(ScriptTest, SplineNeedsAFileAndAFiniteDuration) {
    struct Case {
        const char *block;
        const char *message;
    } cases[] = {
        {"spline\n", "Script: spline without a file name, line 2"},
        {"spline   \n", "Script: spline without a file name, line 2"},
        {"start 1\nspline cam.spl nan\n", "Script: invalid spline duration, line 3"},
        {"spline cam.spl inf\n", "Script: invalid spline duration, line 2"},
        {"end inf\nspline cam.spl\n", "Script: invalid spline duration, line 3"},
    };
    for (const Case &c : cases) {
        reset();
        EXPECT_EQ(load(std::string("[genCamera]\n") + c.block), c.message) << c.block;
    }
}

// Param lines append to one list: 6 × 10 + 4 = 64 fills it exactly, and a fifth number on the last
// line is one too many.
TEST_F(ScriptTest, ParamLinesAddUpToExactly64) {
    ASSERT_EQ(load("[efxFader]\nparam 1 2\nparam {3, 4}\n"), "");
    ASSERT_EQ(section(0)->paramCount, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(section(0)->params[i], (float)(i + 1));

    reset();
    std::string sixty = repeat_lines("param 1 2 3 4 5 6 7 8 9 10\n", 6);
    ASSERT_EQ(load("[efxFader]\n" + sixty + "param 61 62 63 64\n"), "");
    ASSERT_EQ(section(0)->paramCount, 64);
    EXPECT_EQ(section(0)->params[59], 10.0f);
    EXPECT_EQ(section(0)->params[63], 64.0f);

    reset();
    EXPECT_EQ(load("[efxFader]\n" + sixty + "param 61 62 63 64 65\n"),
              "Script: too many floats in vector '61 62 63 64 65'");
    /* the message quotes the whole value, a comment too */
    reset();
    EXPECT_EQ(load("[efxFader]\n" + sixty + "param {61, 62, 63, 64, 65} ; five\n"),
              "Script: too many floats in vector '{61, 62, 63, 64, 65} ; five'");
    /* a line without a number adds nothing, yet counts once the list is full */
    reset();
    ASSERT_EQ(load("[genCamera]\nparam\n"), "");
    EXPECT_EQ(section(0)->paramCount, 0);
    reset();
    EXPECT_EQ(load("[efxFader]\n" + repeat_lines("param 1 2 3 4 5 6 7 8\n", 8) + "param\n"),
              "Script: too many params (limited to 64), line 10");
}

// A member pointer picks the count field, so one loop checks all four lists against the same
// limit.
TEST_F(ScriptTest, EachListHoldsAtMost64) {
    struct Case {
        const char *line;
        const char *name;
        int32_t Section::*count;
    } cases[] = {
        {"sync 1\n", "syncs", &Section::syncCount},
        {"param 1\n", "params", &Section::paramCount},
        {"spline a.spl\n", "splines", &Section::splineCount},
        {"string text\n", "strings", &Section::stringCount},
    };
    for (const Case &c : cases) {
        reset();
        ASSERT_EQ(load("[genCamera]\n" + repeat_lines(c.line, 64)), "") << c.name;
        EXPECT_EQ(section(0)->*c.count, 64) << c.name;
        reset();
        EXPECT_EQ(load("[genCamera]\n" + repeat_lines(c.line, 65)),
                  std::string("Script: too many ") + c.name + " (limited to 64), line 66");
        EXPECT_EQ(section(0)->*c.count, 64) << c.name;
    }
}

/* ---------------------------------------------------------------------------
 * The collecting reader (the check)
 * ------------------------------------------------------------------------- */

/* Each fault as "LINE [SECTION] message", SECTION the index of the section
 * whose block holds the line or "-", a warning's message after "warning: ". */
static void collect_fault(void *context, const ScriptFault *fault) {
    // index stays -1 when the fault's section is null or not in the list, and it is then printed
    // as "-".
    int index = -1, i = 0;
    for (const Section *s = demoSystem.sectionList; s; s = s->next, i++)
        if (s == fault->section)
            index = i;
    // The context is the std::string passed to dkernel_readScript; each fault is appended to it as
    // one line.
    std::string text = std::to_string(fault->line) + " [" +
                       (index < 0 ? std::string("-") : std::to_string(index)) + "] " +
                       (fault->warning ? "warning: " : "") + fault->message + "\n";
    *(std::string *)context += text;
}

// Writes the script like load(), then runs the collecting reader and returns every reported fault
// in order; opened gets the reader's return value, which the tests below show is false when no
// script could be read.
static std::string collect_script(const std::string &path, const std::string &text,
                                  bool *opened = nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    demoSystem.scriptPath = path.c_str();
    std::string faults;
    bool read = dkernel_readScript(collect_fault, &faults);
    if (opened)
        *opened = read;
    return faults;
}

// Unknown names get a suggestion. Lines under a refused header are skipped up to the next header.
// Faults inside a block carry its section index. A value that does not convert gives a warning,
// and then any check on the unchanged value still fails on that line. Checks made after the
// reading are reported on the line where the value was set.
TEST_F(ScriptTest, CollectingReaderReportsEveryFaultAndGoesOnAtTheNextLine) {
    std::string longWord(SCRIPT_KEY_MAX + 1, 'w');
    struct Case {
        std::string script;
        std::string faults;
        int sections;
    } cases[] = {
        {"fsp 25\ndemo_start nan\nfps 30\n[genMacroBx]\nstart 0\nend 1\n[loading]\nstart 2\n"
         "end 1\ngl_widht 3\nlayer 4\n",
         "1 [-] Script: unknown variable 'fsp', line 1; did you mean 'fps'?\n"
         "2 [-] Script: demo_start must be a finite number, line 2\n"
         "4 [-] Script: unknown section 'genMacroBx', line 4; did you mean 'genMacroBox'?\n"
         "9 [0] Script: invalid section duration, line 9\n"
         "10 [0] Script: unknown section variable 'gl_widht', line 10\n",
         1},
        /* a bad header's block is skipped, the next header read */
        {"[nothing]\nstart 0\nbogus\n[" + longWord + "]\nfps 1\n[loading]\nstart 1\n[Loading]\n",
         "1 [-] Script: unknown section 'nothing', line 1\n"
         "4 [-] Script: section name longer than 63 characters, line 4\n"
         "8 [-] Script: unknown section 'Loading', line 8; did you mean 'loading'?\n",
         1},
        {"[loading]\nstart -1\n" + repeat_lines("param 1 2 3 4 5 6 7 8\n", 8) +
             "param 9\nspline\n[efxFader]\nend x\n",
         "2 [0] Script: invalid section start, line 2\n"
         "11 [0] Script: too many params (limited to 64), line 11\n"
         "12 [0] Script: spline without a file name, line 12\n"
         "14 [1] warning: no number in 'x' for end, line 14; the value stays 0\n"
         "14 [1] Script: invalid section duration, line 14\n",
         2},
        /* values that do not convert: warnings, and nothing else changes */
        {"gl_width eight\n[loading]\nlayer x\nparam 1 - 1 x\n",
         "1 [-] warning: no number in 'eight' for gl_width, line 1; the value stays 800\n"
         "3 [0] warning: no number in 'x' for layer, line 3; the value stays 0\n"
         "4 [0] warning: '-' is not a number, line 4; the value stays 0\n"
         "4 [0] warning: param reading stopped at 'x', line 4; floats read: 3\n",
         1},
        /* the checks after the reading, on the line they belong to */
        {"record 1\nrecord_fps 0\n[loading]\nend 1\n[EOF]\nbogus\n",
         "2 [-] Script: record_fps must be above 0 and at most 1000 when recording\n", 1},
        {"[loading]\nend 1\n[EOF]\n[bogus]\n", "", 1},
        /* what the author wrote comes back escaped, as in a play */
        {"fps \x1b[2J\nf\x07s 1\n",
         "1 [-] warning: no number in '\\x1B[2J' for fps, line 1; the value stays 0\n"
         "2 [-] Script: unknown variable 'f\\x07s', line 2; did you mean 'fps'?\n",
         0},
    };
    // Taken once before the loop; every case must close the file again.
    int files = open_file_count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        reset();
        bool opened = false;
        EXPECT_EQ(collect_script(path, c.script, &opened), c.faults);
        EXPECT_TRUE(opened);
        EXPECT_EQ(sectionCount(), c.sections);
        for (Section *s = demoSystem.sectionList; s; s = s->next)
            EXPECT_GE(s->type, 0) << "a bad header makes no section";
        EXPECT_EQ(open_file_count(), files);
    }
}

// A refused value is not stored: demo_start keeps 2 through the nan, demo_end stays 0 through the
// inf, and the bad "start -1" and "end 0.5" leave start 1, end 3 and duration 2.
TEST_F(ScriptTest, CollectingReaderKeepsWhatAFaultRefused) {
    EXPECT_NE(collect_script(path,
                             "demo_start 2\ndemo_start nan\ndemo_end inf\n[loading]\nstart 1\n"
                             "start -1\nend 3\nend 0.5\n"),
              "");
    EXPECT_EQ(demoSystem.demo_start, 2.0f);
    EXPECT_EQ(demoSystem.demo_end, 0.0f);
    ASSERT_EQ(sectionCount(), 1);
    EXPECT_EQ(section(0)->start, 1.0f);
    EXPECT_EQ(section(0)->end, 3.0f);
    EXPECT_EQ(section(0)->duration, 2.0f);
}

// Each line is a whole script; section variables get a "[loading]" line first. "sond" is as near
// to "end" as to "sync", and the earlier table entry is the one offered.
TEST_F(ScriptTest, CollectingReaderSuggestsTheNearestNameWithinTwoEdits) {
    struct Case {
        std::string line;
        std::string suggestion; /* "" for none */
    } cases[] = {
        {"fsp 1", "fps"},
        {"gl_widht 1", "gl_width"},
        {"debag 1", "debug"},
        {"demo_e 1", "demo_end"},
        {"frames 1", ""},
        {"[genMacroBx]", "genMacroBox"},
        {"[efxFadr]", "efxFader"},
        {"[Loading]", "loading"},
        {"[efxBlur]", ""},
        {"[loading]\ned 1", "end"},
        {"[loading]\nsond 1", "end"}, /* as near as sync: the first in the table */
        {"[loading]\nstrin a", "string"},
        {"[loading]\nprm 1", "param"},
        {"[loading]\nxyzzy 1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        std::string faults = collect_script(path, c.line + "\n");
        ASSERT_NE(faults, "");
        // Only the tail of the fault text is compared; the std::min keeps substr from throwing
        // when the text is shorter than the expected ending.
        std::string end = "; did you mean '" + c.suggestion + "'?\n";
        if (c.suggestion.empty())
            EXPECT_EQ(faults.find("did you mean"), std::string::npos) << faults;
        else
            EXPECT_EQ(faults.substr(faults.size() - std::min(end.size(), faults.size())), end)
                << faults;
    }
}

TEST_F(ScriptTest, AfterACollectedRunAPlayStopsAtTheFirstFaultAsBefore) {
    const std::string faulty = "fps 1\nfsp 2\n[genMacroBx]\n[loading]\nend 0\n";
    EXPECT_NE(collect_script(path, faulty), "");
    reset();
    EXPECT_EQ(load(faulty), "Script: unknown variable 'fsp', line 2");
    reset();
    EXPECT_EQ(load("[genMacroBx]\n"), "Script: unknown section 'genMacroBx', line 1");
    reset();
    EXPECT_EQ(load("[loading]\nsart 1\n"), "Script: unknown section variable 'sart', line 2");
}

TEST_F(ScriptTest, CollectingReaderWithoutAScriptReportsItAtLineZero) {
    demoSystem.scriptPath = "/nonexistent/dir/script.txt";
    std::string faults;
    EXPECT_FALSE(dkernel_readScript(collect_fault, &faults));
    EXPECT_EQ(faults, "0 [-] Script not found\n");
    faults.clear();
    demoSystem.scriptPath = "/tmp";
    EXPECT_FALSE(dkernel_readScript(collect_fault, &faults));
    EXPECT_EQ(faults, "0 [-] Script: read error, line 1\n");
}

}  // namespace script_test
#undef DEMO_FIELD
#undef GL_FIELD
