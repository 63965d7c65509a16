/*
 * authoring_test.cpp - what an author meets while writing a demo: --check
 * before the show, the fault that stops a play named in its place, the
 * warm-up raising nothing, a late start showing a pathway as a full play
 * does, and reload and --watch keeping the time and the pause.
 */
#include "support/files.h"
#include "support/pattern.h"
#include "support/pixels.h"
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace authoring_test {

static const std::string kRoot = DATA_DIR "/..";

static int line_of(const std::string &script, const std::string &text) {
    size_t at = script.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    int line = 1;
    for (size_t i = 0; i < at && i < script.size(); i++)
        line += script[i] == '\n';
    return line;
}

/* ---------------------------------------------------------------------------
 * --check
 * ------------------------------------------------------------------------- */

TEST(Check, ReportsTheFirstFaultOfEverySectionOnItsHeaderLine) {
    DemoDir dir;
    tga_write(dir.file("back.tga"), 4, 4, std::vector<Rgb>(4 * 4, Rgb{200, 100, 50}));
    /* Three faults: one at load (seven fader params), two at render time,
     * one of them inside a repeat, all outside the played range. */
    std::string script = e2e_windowed() + "demo_end 1\n" + e2e_loadingSection(dir, 0, 1) +
                         "[efxFader]\nstart 30\nend 31\nparam 1 1 1 1 0 0 0\n"
                         "[genBackground]\nstart 40\nend 41\nstring back.tga\n"
                         "param 1 1 1 0 1 0 0\n"
                         "[efxRepeat]\nstart 50\nend 52\nparam 1 0.5 0\n"
                         "string efxRenderMesh\nparam 0 1 1 0 2\n"
                         "[efxFader]\nstart 60\nend 61\nparam 1 1 1 1 0 0 0 0\n";
    dir.write("s.txt", script);
    DemoRun run = dir.runArgs({"--check", "--start", "0", "--end", "1", "s.txt"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    int fader = line_of(script, "[efxFader]");
    int background = line_of(script, "[genBackground]");
    int repeat = line_of(script, "[efxRepeat]");
    EXPECT_EQ(run.err, "s.txt:" + std::to_string(fader) + ": Eight floats needed in fader\n" +
                           "s.txt:" + std::to_string(background) +
                           ": Invalid Destination Blending Mode: 0\n" + "s.txt:" +
                           std::to_string(repeat) + ": Invalid blending mode for efxDiffusion\n");
}

/* The check goes on after an unknown section (skipping its block), with a
 * suggestion; a script that cannot be opened is all there is to say. */
TEST(Check, AnUnknownSectionIsSkippedWithASuggestionAndAMissingScriptStopsTheCheck) {
    DemoDir dir;
    std::string script = e2e_windowed() + e2e_loadingSection(dir, 0, 1) + "[efxFadr]\nstart 0\n";
    dir.write("s.txt", script);
    DemoRun run = dir.runArgs({"--check", "s.txt"});
    EXPECT_EQ(run.status, 255);
    int line = line_of(script, "[efxFadr]");
    EXPECT_EQ(run.err, "s.txt:" + std::to_string(line) +
                           ": Script: unknown section 'efxFadr', line " + std::to_string(line) +
                           "; did you mean 'efxFader'?\n");

    DemoRun missing = dir.runArgs({"--check", "none.txt"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.err, "none.txt: Script not found\n");
}

/* A fault expected of a check: on the line of the first `at` in the script
 * ("" for the script as a whole), its message with {line} for that line. */
struct CheckLine {
    std::string at;
    std::string message;
};

static std::string check_output(const std::string &script, const std::vector<CheckLine> &lines) {
    std::string text;
    for (const CheckLine &c : lines) {
        std::string message = c.message;
        std::string line = c.at.empty() ? "" : std::to_string(line_of(script, c.at));
        for (size_t at = message.find("{line}"); at != std::string::npos;
             at = message.find("{line}"))
            message.replace(at, 6, line);
        text += "s.txt" + (c.at.empty() ? "" : ":" + line) + ": " + message + "\n";
    }
    return text;
}

TEST(Check, ReportsEveryFaultInLineOrderWithSuggestions) {
    struct Case {
        const char *name;
        std::string blocks; /* after the window's lines and a loading section */
        std::vector<CheckLine> faults;
        int status;
    };
    const std::string fader = "param 1 1 1 1 0 0 0 0\n", shortFader = "param 1 1 1 1 0 0 0\n";
    const Case cases[] = {
        {"four faults of the script",
         "frames 25\ngl_widht 320\n[genMacroBx]\nstart 0\nend 1\n"
         "[efxFader]\nstart 2\nend 1\n" +
             fader,
         {{"frames", "Script: unknown variable 'frames', line {line}"},
          {"gl_widht",
           "Script: unknown variable 'gl_widht', line {line}; did you mean 'gl_width'?"},
          {"[genMacroBx]",
           "Script: unknown section 'genMacroBx', line {line}; did you mean 'genMacroBox'?"},
          {"end 1\n" + fader, "Script: invalid section duration, line {line}"}},
         255},
        {"the sections' faults among the script's",
         "[efxFader]\nstart 1\nend 2\n" + shortFader + "[genMacroBx]\n[efxFader]\nstrat 3\n" +
             shortFader + "[efxInverse]\nstart 4\nend 5\n[efxFader]\nstart 6\nend 7\n" +
             shortFader + "[efxInverse]\nlayer two\nend 1\nparam 1 x\n",
         {{"[efxFader]", "Eight floats needed in fader"},
          {"[genMacroBx]",
           "Script: unknown section 'genMacroBx', line {line}; did you mean 'genMacroBox'?"},
          {"strat", "Script: unknown section variable 'strat', line {line}; did you mean 'start'?"},
          {"[efxFader]\nstart 6", "Eight floats needed in fader"},
          {"layer two", "warning: no number in 'two' for layer, line {line}; the value stays 0"},
          {"param 1 x", "warning: param reading stopped at 'x', line {line}; floats read: 1"}},
         255},
        {"a tempo that is no tempo",
         "bpm -120\nbeat_offset inf\n[efxInverse]\nend 1\n",
         {{"bpm", "Script: bpm must be a finite number of 0 or more, line {line}"},
          {"beat_offset", "Script: beat_offset must be a finite number, line {line}"}},
         255},
        {"warnings alone",
         "[efxInverse]\nend 1\nlayer two\n",
         {{"layer two", "warning: no number in 'two' for layer, line {line}; the value stays 0"}},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        /* the globals go before the first section */
        std::string::size_type globals = c.blocks.find('[');
        std::string script = e2e_windowed() + c.blocks.substr(0, globals) +
                             e2e_loadingSection(dir, 0, 1) + c.blocks.substr(globals);
        dir.write("s.txt", script);
        DemoRun run = dir.runArgs({"--check", "s.txt"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, check_output(script, c.faults));
        EXPECT_EQ(run.out, c.status == 0 ? "s.txt: 2 sections, no fault\n" : "");
    }
}

/* With a beat grid a start or end a hair off a beat is a warning; on the
 * beat within 1 ms, or far from it, it is not. */
TEST(Check, WarnsOfASectionTimeJustOffTheBeat) {
    DemoDir dir;
    std::string script = e2e_windowed() + "bpm 120\n" + e2e_loadingSection(dir, 0, 1) +
                         "[efxInverse]\nstart 2.03\nend 3.2\n"
                         "[efxInverse]\nstart 2.0005\nend 4\n";
    dir.write("s.txt", script);
    DemoRun run = dir.runArgs({"--check", "s.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "s.txt:" + std::to_string(line_of(script, "start 2.03")) +
                           ": warning: start 2.03 is 0.030 s off the beat\n");
    EXPECT_EQ(run.out, "s.txt: 3 sections, no fault\n");
}

static std::vector<std::string> listed_files(const DemoDir &dir) {
    std::ifstream list(dir.file("files.txt"));
    std::vector<std::string> files;
    for (std::string line; std::getline(list, line);)
        files.push_back(line);
    return files;
}

TEST(Check, TheDebugFontIsCheckedAsThePlayLoadsItAndListed) {
    struct Case {
        const char *name;
        const char *replacement; /* the font's file, a folder for nullptr */
        bool missing;
    } cases[] = {
        {"missing", "", true},
        {"a folder", nullptr, false},
        {"not an image", "not a picture", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        std::string script = e2e_windowed() + "fsp 1\n" + e2e_loadingSection(dir, 0, 0.2f);
        dir.write("s.txt", script);
        std::string font = dir.file("data/fonts/font.tga");
        ASSERT_EQ(unlink(font.c_str()), 0);
        if (!c.replacement)
            ASSERT_EQ(mkdir(font.c_str(), 0755), 0);
        else if (!c.missing)
            dir.write("data/fonts/font.tga", c.replacement);

        DemoRun check = dir.runArgs({"--check", "--list", "files.txt", "s.txt"});
        EXPECT_EQ(check.status, 255);
        /* the font's fault has no line: it comes first */
        std::string unknown = "s.txt:" + std::to_string(line_of(script, "fsp")) +
                              ": Script: unknown variable 'fsp', line " +
                              std::to_string(line_of(script, "fsp")) + "; did you mean 'fps'?\n";
        ASSERT_GT(check.err.size(), unknown.size());
        EXPECT_EQ(check.err.substr(check.err.size() - unknown.size()), unknown);
        std::string fontFault = check.err.substr(0, check.err.size() - unknown.size());
        EXPECT_EQ(fontFault.rfind("s.txt: Error loading texture data/fonts/font.tga: ", 0), 0u)
            << fontFault;
        std::vector<std::string> files = listed_files(dir);
        EXPECT_TRUE(!files.empty() && files.back() == "data/fonts/font.tga");

        /* the message a play stops with */
        dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f));
        DemoRun play = dir.run("s.txt");
        EXPECT_EQ(play.status, 255);
        EXPECT_EQ("s.txt: " + play.err, fontFault);
    }

    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.runArgs({"--check", "--list", "files.txt", "s.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(listed_files(dir),
              (std::vector<std::string>{"s.txt", "loading_back.tga", "loading_front.tga",
                                        "data/fonts/font.tga"}));
}

/* The list is written as every file the player writes: a link planted under
 * its name is replaced, its target left alone; a list that cannot be
 * written is a fault. */
TEST(Check, TheListReplacesALinkAndAFailedWriteIsAFault) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f));
    dir.write("victim.txt", "kept\n");
    ASSERT_EQ(symlink("victim.txt", dir.file("files.txt").c_str()), 0);
    DemoRun run = dir.runArgs({"--check", "--list", "files.txt", "s.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(dir.file("victim.txt")), "kept\n");
    struct stat info;
    ASSERT_EQ(lstat(dir.file("files.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the list";
    EXPECT_EQ(listed_files(dir).size(), 4u);

    run = dir.runArgs({"--check", "--list", "missing/files.txt", "s.txt"});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "missing/files.txt: cannot write the list of files read\n");
    EXPECT_EQ(run.out, "");
}

/* A file name is outside text: its control bytes never reach the terminal. */
TEST(Check, TheVerdictEscapesTheScriptsName) {
    DemoDir dir;
    std::string name = "s\x1b[2J.txt";
    dir.write(name, e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.runArgs({"--check", name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "s\\x1B[2J.txt: 1 sections, no fault\n");
}

TEST(Check, TheDefaultDemoPasses) {
    DemoDir dir;
    DIR *data = opendir(DATA_DIR);
    ASSERT_TRUE(data != nullptr);
    while (struct dirent *entry = readdir(data)) {
        std::string name = entry->d_name;
        if (name[0] == '.' || name == "fonts")
            continue;
        ASSERT_EQ(symlink((kRoot + "/data/" + name).c_str(), dir.file("data/" + name).c_str()), 0);
    }
    closedir(data);
    DemoRun run = dir.runArgs({"--check"}, {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(pattern_matches(run.out, "data/script.txt: [0-9]+ sections, no fault\n"))
        << run.out;
}

/* ---------------------------------------------------------------------------
 * A play
 * ------------------------------------------------------------------------- */

/* Only the check goes on after a fault: a play stops at the first, with the
 * message it always had. */
TEST(Play, StopsAtTheFirstFaultOfTheScriptWithItsMessage) {
    struct Case {
        std::string lines;
        std::string at; /* the first fault's line */
        std::string message;
    } cases[] = {
        {"frames 25\ngl_widht 320\n", "frames", "Script: unknown variable 'frames', line {line}"},
        {"gl_widht 320\nframes 25\n", "gl_widht",
         "Script: unknown variable 'gl_widht', line {line}"},
        {"[genMacroBx]\nstart 0\nend 1\n[efxFader]\nstart 2\nend 1\n", "[genMacroBx]",
         "Script: unknown section 'genMacroBx', line {line}"},
        {"[efxFader]\nsart 2\nend 1\nbogus 1\n", "sart",
         "Script: unknown section variable 'sart', line {line}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        DemoDir dir;
        bool global = c.lines[0] != '[';
        std::string loading = e2e_loadingSection(dir, 0, 0.2f);
        std::string script = e2e_windowed() + (global ? c.lines + loading : loading + c.lines);
        dir.write("s.txt", script);
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 255);
        std::string line = std::to_string(line_of(script, c.at));
        std::string message = c.message;
        message.replace(message.find("{line}"), 6, line);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
    }
}

/* A 3DS section with destination blending code 99, from `start` to `end`. */
static std::string bad_model(const DemoDir &dir, const std::string &start, const std::string &end) {
    dir.copyFixture("3ds/scene.3ds", "scene.3ds");
    dir.copyFixture("3ds/checker.tga", "checker.tga");
    return "[genDraw3DS]\nstart " + start + "\nend " + end +
           "\nlayer 2\nstring Flat\nstring ./\nstring scene.3ds\nparam 1 0 1 1 1 1 1 1 99\n";
}

TEST(Play, AFaultOnTheTimelineStopsOnTheFirstFrameThatRendersItAndNamesItsSection) {
    DemoDir dir;
    dir.write("video/.keep", "");
    std::string script = e2e_windowed() + "record 1\nrecord_fps 10\n" +
                         e2e_loadingSection(dir, 0, 10) + bad_model(dir, "5", "6");
    dir.write("s.txt", script);
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 255);
    std::string place = "s.txt:" + std::to_string(line_of(script, "[genDraw3DS]")) +
                        ": in [genDraw3DS], start 5 s:\n";
    EXPECT_EQ(run.err, place + "Invalid Destination Blending Mode: 99");
    /* Frames at 0 to 4.9 s were drawn (the sum of tenths may land the
     * fifty-first a hair before 5 s). */
    int frames = (int)dir.tgaFiles().size();
    EXPECT_GE(frames, 50);
    EXPECT_LE(frames, 51);
}

TEST(Play, TheWarmUpRaisesNoFaultOfASectionThePlayNeverRenders) {
    struct Case {
        std::string block; /* after "[type]\nstart 1.01\nend 1.02\n" */
        const char *message;
    };
    /* A type drawn directly, two through display lists, a repeat's inner. */
    const Case cases[] = {
        {"", "Invalid Destination Blending Mode: 99"},
        {"[genBackground]\nlayer 2\nstring back.tga\nparam 1 1 1 0 1 0 0\n",
         "Invalid Destination Blending Mode: 0"},
        {"[efxRenderMesh]\nlayer 2\nparam 0 1 1 0 2\n", "Invalid blending mode for efxDiffusion"},
        {"[efxRepeat]\nlayer 2\nparam 1 0.5 0\nstring efxRenderMesh\nparam 0 1 1 0 2\n",
         "Invalid blending mode for efxDiffusion"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message + (" " + c.block));
        DemoDir dir;
        dir.write("video/.keep", "");
        tga_write(dir.file("back.tga"), 4, 4, std::vector<Rgb>(4 * 4, Rgb{200, 100, 50}));
        /* Its whole life lies between two frames of a tenth of a second, and
         * after --end: a play starts and ends it without rendering. */
        std::string section = bad_model(dir, "1.01", "1.02");
        if (!c.block.empty()) {
            size_t header = c.block.find('\n') + 1;
            section = c.block.substr(0, header) + "start 1.01\nend 1.02\n" + c.block.substr(header);
        }
        std::string script =
            e2e_windowed() + "record 1\nrecord_fps 10\n" + e2e_loadingSection(dir, 0, 3) + section;
        dir.write("s.txt", script);
        DemoRun run = dir.runArgs({"--end", "1.05", "s.txt"});
        EXPECT_EQ(run.status, 0) << run.err;

        DemoRun check = dir.runArgs({"--check", "s.txt"});
        EXPECT_EQ(check.status, 255);
        EXPECT_EQ(
            check.err,
            "s.txt:" + std::to_string(line_of(script, section.substr(0, section.find('\n')))) +
                ": " + c.message + "\n");
    }
}

/* ---------------------------------------------------------------------------
 * A late pathway
 * ------------------------------------------------------------------------- */

/* The spread of the lit pixels across a path that runs along x: their
 * standard deviation in y. */
static double trail_width(const Image &image) {
    double sum = 0, squares = 0;
    int lit = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            Rgb c = image.at(x, y);
            if (c.r + c.g + c.b > 96) {
                sum += y;
                squares += (double)y * y;
                lit++;
            }
        }
    if (lit < 20)
        return 0;
    double mean = sum / lit;
    return sqrt(squares / lit - mean * mean);
}

TEST(Pathway, ALateStartShowsTheTrailAsWideAsAFullPlay) {
    DemoDir dir;
    dir.write("video/.keep", "");
    tga_write(dir.file("spark.tga"), 4, 4, std::vector<Rgb>(4 * 4, Rgb{255, 255, 255}));
    dir.write("path.spl", "-0.9 0 0\n0.9 0 0\n");
    /* A fixed view 2 units back; both runs start after the loading screen. */
    dir.write("cam.spl", "0 0 2 0 0 0 0 0 0 60 0.1 100\n0 0 2 0 0 0 0 0 0 60 0.1 100\n");
    std::string script = e2e_windowed() + "record 1\nrecord_fps 10\n" +
                         e2e_loadingSection(dir, 0, 0.01f) +
                         "[genCamera]\nstart 0\nend 4\nspline cam.spl\n"
                         "[genPathway]\nstart 0\nend 4\nlayer 1\nstring spark.tga\n"
                         "param 40 0.01 1 1 1\nspline path.spl\n";
    dir.write("s.txt", script);

    DemoRun full = dir.runArgs({"--start", "0.02", "--end", "3.02", "s.txt"});
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_GE((int)dir.tgaFiles().size(), 31);
    double played = trail_width(image_load(dir.file("video/00000030.tga")));

    DemoRun late = dir.runArgs({"--start", "3.02", "--end", "3.05", "s.txt"});
    ASSERT_EQ(late.status, 0) << late.err;
    double started = trail_width(image_load(dir.file("video/00000000.tga")));

    EXPECT_GT(played, 3.0) << "the trail has drifted wide by 3 s";
    EXPECT_NEAR(started, played, 0.2 * played);
}

/* ---------------------------------------------------------------------------
 * Reload and watch
 * ------------------------------------------------------------------------- */

static std::string titled(const std::string &title, const DemoDir &dir) {
    return "demo_name " + title + "\n" + e2e_windowed() + e2e_loadingSection(dir, 0, 60);
}

TEST(Reload, RefusesAFaultyScriptAndKeepsThePause) {
    DemoDir dir;
    std::string first = e2e_windowTitle() + "ReloadFirst",
                second = e2e_windowTitle() + "ReloadSecond";
    dir.write("s.txt", titled(first, dir));
    /* A fault at render time, outside the time played. */
    const std::string faulty =
        titled(second, dir) + "[efxRenderMesh]\nstart 50\nend 51\nparam 0 1 1 0 2\n";
    const DemoDir *where = &dir;
    DemoRun run = dir.runDriven("s.txt", [&](pid_t) {
        ASSERT_TRUE(e2e_typeKeysInto(first, "p t"));
        where->write("s.txt", faulty);
        ASSERT_TRUE(e2e_typeKeysInto(first, "r"));
        ASSERT_TRUE(where->waitForError("going on with the old one"));
        where->write("s.txt", titled(second, *where));
        ASSERT_TRUE(e2e_typeKeysInto(first, "r"));
        /* The new run's window has the new title. */
        ASSERT_TRUE(e2e_typeKeysInto(second, "t a t Escape"));
    });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("s.txt:" + std::to_string(line_of(faulty, "[efxRenderMesh]")) +
                           ": Invalid blending mode for efxDiffusion\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Reload: the script 's.txt' has faults; going on with the old one\n"),
              std::string::npos)
        << run.err;
    std::vector<double> t = printed_times(run.out);
    ASSERT_EQ(t.size(), 3u) << run.out;
    EXPECT_NEAR(t[1], t[0], 1e-4) << "the reload goes on at the paused time";
    EXPECT_EQ(t[2], t[1]) << "and stays paused";
}

TEST(Reload, WatchReloadsWhenTheScriptIsSavedByRename) {
    DemoDir dir;
    std::string first = e2e_windowTitle() + "WatchFirst",
                second = e2e_windowTitle() + "WatchSecond";
    dir.write("s.txt", titled(first, dir));
    const DemoDir *where = &dir;
    DemoRun run = dir.runArgsDriven({"--watch", "s.txt"}, [&](pid_t) {
        ASSERT_TRUE(e2e_typeKeysInto(first, "p t"));
        /* Saved the way many editors save: a new file renamed over the old. */
        where->write("s.new", titled(second, *where));
        ASSERT_EQ(rename(where->file("s.new").c_str(), where->file("s.txt").c_str()), 0);
        ASSERT_TRUE(e2e_typeKeysInto(second, "t Escape"));
    });
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<double> t = printed_times(run.out);
    ASSERT_EQ(t.size(), 2u) << run.out;
    EXPECT_NEAR(t[1], t[0], 1e-4) << "the reload goes on at the paused time, paused";
}

/* A script faulty from the start: the window opens and shows the faults,
 * printed as --check prints them, and the first good save plays. */
TEST(Reload, WatchStartsOnAFaultyScriptAndPlaysItOnceMended) {
    DemoDir dir;
    std::string title = e2e_windowTitle() + "WatchMended";
    const std::string faulty = titled(title, dir) + "[genBackgrund]\nstart 0\nend 1\n" +
                               "[efxFader]\nstart 0\nend 1\nparam 1\n";
    dir.write("s.txt", faulty);
    const DemoDir *where = &dir;
    DemoRun run = dir.runArgsDriven({"--watch", "s.txt"}, [&](pid_t) {
        ASSERT_TRUE(where->waitForError("Eight floats needed in fader"));
        where->write("s.new", titled(title, *where));
        ASSERT_EQ(rename(where->file("s.new").c_str(), where->file("s.txt").c_str()), 0);
        ASSERT_TRUE(where->waitForError("s.txt: reloaded in"));
        ASSERT_TRUE(e2e_typeKeysInto(title, "t Escape"));
    });
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string header = std::to_string(line_of(faulty, "[genBackgrund]"));
    const std::string fader = std::to_string(line_of(faulty, "[efxFader]"));
    EXPECT_NE(run.err.find("s.txt:" + header + ": Script: unknown section 'genBackgrund', line " +
                           header + "; did you mean 'genBackground'?\ns.txt:" + fader +
                           ": Eight floats needed in fader\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(printed_times(run.out).size(), 1u) << "it plays: the t key answers";
}

}  // namespace authoring_test
