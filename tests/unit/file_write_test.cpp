/*
 * file_write_test.cpp - scratch files: whatever lies under a scratch name
 * already (a planted link above all) is left as it is and the next name is
 * taken; the whole file then replaces its final name, and a failed commit
 * leaves nothing.
 */
#include "resources/file.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace file_write_test {

namespace {

bool is_link(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

TEST(FileWrite, ScratchNamesKeepTheExtensionWhenAskedAndCountClashes) {
    struct Case {
        const char *path, *tag;
        bool keep;
        int attempt;
        const char *name;
    } cases[] = {
        {"video/00000001.tga", ".part", false, 0, "video/00000001.tga.part"},
        {"video/00000001.tga", ".part", false, 2, "video/00000001.tga.part-2"},
        {"out/demo.mp4", ".export-7", true, 0, "out/demo.export-7.mp4"},
        {"out/demo.mp4", ".export-7", true, 1, "out/demo.export-7-1.mp4"},
        {"./-x.mp4", ".export-7", true, 0, "./-x.export-7.mp4"},
        {"a.b/noext", ".export-7", true, 0, "a.b/noext.export-7"},
        {".hidden", ".export-7", true, 0, ".hidden.export-7"},
    };
    for (const Case &c : cases) {
        char name[FILE_SCRATCH_NAME_MAX];
        ASSERT_TRUE(file_scratchName(c.path, c.tag, c.keep, c.attempt, name, sizeof name));
        EXPECT_STREQ(name, c.name);
    }
    char small[8];
    EXPECT_FALSE(file_scratchName("video/00000001.tga", ".part", false, 0, small, sizeof small));
}

TEST(FileWrite, WhatLiesUnderAScratchNameIsLeftAndTheNextNameTaken) {
    struct Case {
        const char *name;
        std::function<void(const TempDir &, const std::string &scratch)> plant;
    } cases[] = {
        {"nothing", [](const TempDir &, const std::string &) {}},
        {"a link to a file",
         [](const TempDir &dir, const std::string &scratch) {
             ASSERT_EQ(symlink(dir.file("victim").c_str(), scratch.c_str()), 0);
         }},
        {"a dangling link",
         [](const TempDir &dir, const std::string &scratch) {
             ASSERT_EQ(symlink(dir.file("made-by-link").c_str(), scratch.c_str()), 0);
         }},
        {"a file",
         [](const TempDir &dir, const std::string &scratch) {
             dir.write("out.tga.part", "someone's");
             (void)scratch;
         }},
        {"a folder",
         [](const TempDir &, const std::string &scratch) {
             ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("victim", "precious");
        std::string final = dir.file("out.tga"), first = final + ".part";
        c.plant(dir, first);
        bool planted = access(first.c_str(), F_OK) == 0 || is_link(first);

        char scratch[FILE_SCRATCH_NAME_MAX];
        int fd = file_createScratch(final.c_str(), ".part", false, scratch, sizeof scratch);
        ASSERT_GE(fd, 0) << strerror(errno);
        EXPECT_EQ(std::string(scratch), planted ? first + "-1" : first);
        ASSERT_EQ(write(fd, "picture", 7), 7);
        close(fd);
        EXPECT_EQ(file_commit(scratch, final.c_str()), 0);

        EXPECT_EQ(read_text(final), "picture");
        EXPECT_EQ(read_text(dir.file("victim")), "precious");
        EXPECT_NE(access(dir.file("made-by-link").c_str(), F_OK), 0);
        EXPECT_EQ(access(scratch, F_OK), -1);
        EXPECT_EQ(planted, access(first.c_str(), F_OK) == 0 || is_link(first));
    }
}

/* The final name is replaced, even when it is a link: the link goes, its
 * target stays. A commit that cannot rename leaves no scratch file. */
TEST(FileWrite, CommitReplacesTheFinalNameOrRemovesTheScratch) {
    TempDir dir;
    dir.write("victim", "precious");
    std::string final = dir.file("shot.tga");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), final.c_str()), 0);
    char scratch[FILE_SCRATCH_NAME_MAX];
    int fd = file_createScratch(final.c_str(), ".part", false, scratch, sizeof scratch);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(file_commit(scratch, final.c_str()), 0);
    EXPECT_FALSE(is_link(final));
    EXPECT_EQ(read_text(dir.file("victim")), "precious");

    fd = file_createScratch(final.c_str(), ".part", false, scratch, sizeof scratch);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(file_commit(scratch, dir.file("no/such/folder/shot.tga").c_str()), ENOENT);
    EXPECT_EQ(access(scratch, F_OK), -1);

    /* a folder that takes no file: the error, and nothing made */
    EXPECT_LT(file_createScratch(dir.file("no/such/shot.tga").c_str(), ".part", false, scratch,
                                 sizeof scratch),
              0);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace file_write_test
