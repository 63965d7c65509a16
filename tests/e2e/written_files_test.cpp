/*
 * written_files_test.cpp - the files the player writes, as a user runs it:
 * a link planted under a frame's scratch name is never written through; an
 * export on a full disk (a file size limit, as a full disk fails a write)
 * stops with its message and leaves nothing behind; an output name that
 * begins with '-' is a file to ffmpeg, not an option.
 */
#include "support/files.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace written_files_test {

namespace {

std::set<std::string> names_in(const std::string &folder) {
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent *entry = readdir(dir))
        names.insert(entry->d_name);
    closedir(dir);
    for (const char *ours : {".", "..", ".stdout", ".stderr"}) /* the test's own */
        names.erase(ours);
    return names;
}

/* Runs with files limited to `bytes`: a write past it fails with EFBIG, as
 * one on a full disk fails with ENOSPC. */
DemoRun run_limited(const DemoDir &dir, const std::vector<std::string> &args, rlim_t bytes) {
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limited = saved;
    limited.rlim_cur = bytes;
    /* ignored, the signal stays ignored in the program: writes then fail */
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    DemoRun run = dir.runArgs(args, {}, 240);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    return run;
}

std::string fade(float seconds) {
    return "[efxFader]\nstart 0\nend " + std::to_string(seconds) +
           "\nlayer 1\nparam 0 0 0 1 1 1 1 1\n";
}

} // namespace

TEST(WrittenFiles, RecordingNeverWritesThroughAPlantedLink) {
    DemoDir dir;
    dir.write("victim", "precious");
    ASSERT_EQ(mkdir(dir.file("video").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../victim", dir.file("video/00000000.tga.part").c_str()), 0);
    dir.write("s.txt", e2e_windowed() + "record 1\n" + e2e_loadingSection(dir, 0, 0.2f));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(dir.file("victim")), "precious");
    struct stat frame;
    ASSERT_EQ(lstat(dir.file("video/00000000.tga").c_str(), &frame), 0);
    EXPECT_TRUE(S_ISREG(frame.st_mode));
    EXPECT_EQ(read_text(dir.file("video/00000000.tga")).size(), (size_t)frame.st_size);
    EXPECT_GT(frame.st_size, 18);
}

TEST(WrittenFiles, AnExportThatFailsLeavesNothingBehind) {
    struct Case {
        const char *name;
        bool music;
        const char *output;
        const char *message; /* on a line of its own */
        rlim_t limit;
    } cases[] = {
        /* the music goes to ffmpeg through a pipe, with no file of its own */
        {"the video and its music do not fit", true, "out.mp4",
         "Export: ffmpeg could not write 'out.mp4'", 8 * 1024},
        /* raw video: a frame alone is larger than the limit */
        {"the video does not fit", false, "out.y4m", "Export: ffmpeg could not write 'out.y4m'",
         64 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        std::string script =
            e2e_windowed() + "demo_end 2\n" + e2e_loadingSection(dir, 10, 11) + fade(2);
        if (c.music) {
            dir.copyFixture("sound/timecode.ogg", "track.ogg");
            script += "[genSound]\nstart 0\nend 2\nstring track.ogg\n";
        }
        dir.write("s.txt", script);
        std::set<std::string> before = names_in(dir.path());
        DemoRun run = run_limited(dir, {"--export", c.output, "s.txt"}, c.limit);
        EXPECT_EQ(run.status, 255);
        size_t at = run.err.find(c.message);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
        EXPECT_EQ(names_in(dir.path()), before) << run.err;
    }
}

TEST(WrittenFiles, AnOutputNameThatBeginsWithADashIsAFile) {
    DemoDir dir;
    dir.write("s.txt",
              e2e_windowed() + "demo_end 0.2\n" + e2e_loadingSection(dir, 10, 11) + fade(0.2f));
    std::set<std::string> before = names_in(dir.path());
    DemoRun run = dir.runArgs({"--export", "-x.mp4", "--", "s.txt"}, {}, 240);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat video;
    ASSERT_EQ(stat(dir.file("-x.mp4").c_str(), &video), 0) << run.err;
    EXPECT_GT(video.st_size, 0);
    before.insert("-x.mp4");
    EXPECT_EQ(names_in(dir.path()), before);
}

}  // namespace written_files_test
