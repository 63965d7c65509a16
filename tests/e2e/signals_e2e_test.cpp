/*
 * signals_e2e_test.cpp - the player ended by a signal, a quit or a file-size
 * limit in the middle of an export or a recording: it ends at once with
 * status 255 and one line, and leaves no scratch file and no encoder behind.
 */
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace signals_e2e_test {

/* 20 s of a fade at 25 fps with the music from the start: an export that
 * is still running when the test acts on it. */
static std::string long_export(const DemoDir &dir) {
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    return e2e_titleLine() + e2e_windowed() + "demo_end 20\n" + e2e_loadingSection(dir, 30, 31) +
           "[efxFader]\nstart 0\nend 20\nlayer 1\nparam 0 0 0 1 1 1 1 1\n"
           "[genSound]\nstart 0\nend 20\nstring track.ogg\n";
}

static const std::vector<std::string> EXPORT_ARGS = {"--export", "out.mp4", "--fps", "25", "s.txt"};

/* Names in `folder` of `dir` that a finished run must not leave: the
 * export's output and scratch files, a picture's .part. */
static std::string leftovers(const DemoDir &dir, const std::string &folder = ".") {
    std::string found;
    if (DIR *listing = opendir(dir.file(folder).c_str())) {
        while (struct dirent *entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.find(".export-") != std::string::npos ||
                name.find(".part") != std::string::npos || name == "out.mp4")
                found += name + " ";
        }
        closedir(listing);
    }
    return found;
}

/* The children of every thread of `pid`. */
static std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> found;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *listing = opendir(tasks.c_str())) {
        while (struct dirent *entry = readdir(listing)) {
            std::ifstream file(tasks + "/" + entry->d_name + "/children");
            pid_t child;
            while (file >> child)
                found.push_back(child);
        }
        closedir(listing);
    }
    return found;
}

/* The start time of process `pid` (with the pid, who it is), or "" when
 * there is none, not even a zombie: once the player has ended, an encoder
 * it left would live on under another parent. */
static std::string started(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return "";
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22 && rest >> field; n++) {
    }
    return field;
}

static std::string stopped_by(int sig) {
    return "Stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")\n";
}

/* Each signal lands in the middle of the export: the frames running with
 * the encoder, or as soon as the encoder's private folder is made. */
TEST(Signals, EndAnExportAtOnceLeavingNothing) {
    struct Case {
        int sig;
        bool atFolder; /* else once the progress line shows */
    } cases[] = {{SIGTERM, true}, {SIGTERM, false}, {SIGINT, false},
                 {SIGHUP, false}, {SIGQUIT, false}, {SIGSEGV, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.atFolder ? " at the folder" : ""));
        DemoDir dir;
        dir.write("s.txt", long_export(dir));
        std::vector<std::pair<pid_t, std::string>> encoders;
        DemoRun run = dir.runArgsDriven(
            EXPORT_ARGS,
            [&](pid_t pid) {
                bool ready = e2e_waitFor([&] {
                    return c.atFolder ? leftovers(dir).find(".export-") != std::string::npos
                                      : dir.errSoFar().find("Export: frame") != std::string::npos;
                });
                EXPECT_TRUE(ready) << dir.errSoFar();
                for (pid_t child : children(pid))
                    encoders.push_back({child, started(child)});
                kill(pid, c.sig);
            },
            60);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find(stopped_by(c.sig)), std::string::npos) << run.err;
        EXPECT_EQ(leftovers(dir), "");
        if (!c.atFolder) {
            EXPECT_FALSE(encoders.empty()) << "no encoder seen running";
        }
        for (const auto &encoder : encoders)
            EXPECT_NE(started(encoder.first), encoder.second)
                << "encoder " << encoder.first << " left";
    }
}

/* Whether `pid` still runs (a zombie has ended). */
static bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    char state = line[line.rfind(')') + 2];
    return state != 'Z' && state != 'X';
}

/* A 2048x2048 TGA of one colour, run-length coded: a few hundred KiB on
 * disk, a texture that takes a while to load. */
static void write_bigImage(const DemoDir &dir, const std::string &name, unsigned char shade) {
    const int side = 2048;
    std::string tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    tga += {(char)(side & 255), (char)(side >> 8), (char)(side & 255), (char)(side >> 8), 24, 0};
    std::string packet = {(char)(0x80 | 127), (char)shade, 64, 32};
    for (int n = 0; n < side * side / 128; n++)
        tga += packet;
    dir.write(name, tga);
}

/* Escape stops the export, while it loads as between its frames: the
 * export's own message, never a clean exit. For the loading, 24 big pictures
 * on the timeline keep it loading after the window shows, and Escape is
 * typed as soon as it shows, again and again until the player ends (SDL
 * replaces its first window, which may take the first ones). */
TEST(Signals, EscapeStopsAnExportAtAnyStage) {
    for (bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "loading" : "frames");
        DemoDir dir;
        std::string script = long_export(dir);
        for (int n = 0; loading && n < 24; n++) {
            std::string name = "big" + std::to_string(n) + ".tga";
            write_bigImage(dir, name, (unsigned char)(n * 10));
            script += "[loading]\nstart 0\nend 0.04\nparam 1 1 1 1\nstring " + name + "\nstring " +
                      name + "\n";
        }
        dir.write("s.txt", script);
        DemoRun run = dir.runArgsDriven(EXPORT_ARGS, [&](pid_t pid) {
            if (!loading) {
                EXPECT_TRUE(e2e_waitFor(
                    [&] { return dir.errSoFar().find("Export: frame") != std::string::npos; }));
                e2e_typeKeys("Escape");
                return;
            }
            std::string search =
                "xdotool search --onlyvisible --name '^" + e2e_windowTitle() + "$' 2>/dev/null";
            e2e_waitFor([&] {
                std::istringstream windows(e2e_commandOutput(search));
                std::string window;
                while (windows >> window)
                    e2e_commandOutput("xdotool keydown --window " + window + " Escape 2>/dev/null");
                return !running(pid);
            });
        });
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find("Export: stopped; 'out.mp4' was not written\n"), std::string::npos)
            << run.err;
        if (loading) {
            EXPECT_EQ(run.err, "Export: stopped; 'out.mp4' was not written\n")
                << "not while loading";
        }
        EXPECT_EQ(leftovers(dir), "");
    }
}

TEST(Signals, TermDuringARecordingLeavesNoPartFrame) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + e2e_loadingSection(dir, 0, 30));
    DemoRun run = dir.runDriven("s.txt", [&dir](pid_t pid) {
        EXPECT_TRUE(e2e_waitFor([&dir] { return dir.has(dir.frameName(2)); }));
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, stopped_by(SIGTERM));
    EXPECT_EQ(leftovers(dir, "video"), "");
}

/* Past the file-size limit a write fails (the signal it would raise is
 * ignored): the export stops with the encoder's message, with music or
 * without; a recording goes on without the frame. */
TEST(Signals, AFileSizeLimitFailsTheWriteNotTheProcess) {
    struct Case {
        const char *name;
        bool music;
        const char *message;
    } cases[] = {
        {"with music", true, "Export: ffmpeg could not write 'out.mp4'"},
        {"without", false, "Export: ffmpeg could not write 'out.mp4'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        std::string script = long_export(dir);
        if (!c.music)
            script = script.substr(0, script.find("[genSound]"));
        dir.write("s.txt", script);
        dir.limitFileSize(8 * 1024); /* the whole video takes about 20 KiB */
        DemoRun run = dir.runArgs(EXPORT_ARGS, {}, 120);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(leftovers(dir), "");
    }

    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 25) + "compress_tga 0\n" +
                           e2e_loadingSection(dir, 0, 0.1f));
    dir.limitFileSize(16 * 1024); /* a frame is 96 KiB */
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Capture: cannot write video/00000000.tga: File too large\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(leftovers(dir, "video"), "");
    EXPECT_TRUE(dir.tgaFiles().empty());
}

} // namespace signals_e2e_test
