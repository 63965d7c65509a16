/*
 * watch_test.cpp - the watch of the demo's files: a complete save answers at
 * once, writes in place once quiet, and no save is lost when the list of
 * files changes. The quiet time runs on a clock of the test's own.
 */
#include "kernel/watch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace watch_test {

namespace {

uint32_t now;
uint32_t test_ticks(void) {
    return now;
}

void write_in_place(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

/* An editor's save: a new file renamed over the old one. */
void save_by_rename(const std::string &path, const std::string &content) {
    std::string scratch = path + ".swp";
    write_in_place(scratch, content);
    ASSERT_EQ(rename(scratch.c_str(), path.c_str()), 0);
}

class Watch : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = watch_ticks;
        watch_ticks = test_ticks;
        ASSERT_TRUE(watch_setFiles({}));
        forget();
    }
    /* Whatever is pending is answered and forgotten. */
    void forget() {
        now += 10000;
        watch_changed();
        ASSERT_FALSE(watch_changed());
    }
    void TearDown() override {
        watch_ticks = saved;
    }
    /* The answer now, and just before and after the quiet time. */
    void expect_answers(bool atOnce, bool onceQuiet) {
        EXPECT_EQ(watch_changed(), atOnce);
        now += 299;
        EXPECT_FALSE(watch_changed());
        now += 1;
        EXPECT_EQ(watch_changed(), onceQuiet);
        now += 10000;
        EXPECT_FALSE(watch_changed());
    }
    uint32_t (*saved)(void);
    TempDir dir;
};

} // namespace

TEST_F(Watch, ACompleteSaveAnswersAtOnceAWriteInPlaceOnceQuietOtherNamesNever) {
    struct Case {
        const char *what;
        std::function<void(const TempDir &)> change;
        bool atOnce, onceQuiet;
    } cases[] = {
        {"rename onto the name", [](const TempDir &d) { save_by_rename(d.file("s.txt"), "b"); },
         true, false},
        {"write in place", [](const TempDir &d) { write_in_place(d.file("s.txt"), "b"); }, false,
         true},
        {"deleted, then written anew",
         [](const TempDir &d) {
             ASSERT_EQ(unlink(d.file("s.txt").c_str()), 0);
             write_in_place(d.file("s.txt"), "b");
         },
         true, false},
        {"moved away, then written anew",
         [](const TempDir &d) {
             ASSERT_EQ(rename(d.file("s.txt").c_str(), d.file("s.txt~").c_str()), 0);
             write_in_place(d.file("s.txt"), "b");
         },
         true, false},
        {"rename during a burst of writes",
         [](const TempDir &d) {
             write_in_place(d.file("s.txt"), "b");
             ASSERT_FALSE(watch_changed());
             save_by_rename(d.file("s.txt"), "c");
         },
         true, false},
        {"mode changed", [](const TempDir &d) { chmod(d.file("s.txt").c_str(), 0600); }, false,
         true},
        {"another file written", [](const TempDir &d) { write_in_place(d.file("t.txt"), "b"); },
         false, false},
        {"another file saved", [](const TempDir &d) { save_by_rename(d.file("t.txt"), "b"); },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("s.txt", "a");
        dir.write("t.txt", "a");
        ASSERT_TRUE(watch_setFiles({dir.file("s.txt")}));
        forget();
        c.change(dir);
        expect_answers(c.atOnce, c.onceQuiet);
    }
}

TEST_F(Watch, ABurstOfWritesGivesOneAnswerOnceQuiet) {
    ASSERT_TRUE(watch_setFiles({dir.write("s.txt", "a")}));
    for (int i = 0; i < 5; i++) {
        write_in_place(dir.file("s.txt"), std::string(i + 1, 'b'));
        EXPECT_FALSE(watch_changed());
        now += 200;
    }
    EXPECT_FALSE(watch_changed());
    now += 100;
    EXPECT_TRUE(watch_changed());
    EXPECT_FALSE(watch_changed());
}

TEST_F(Watch, ASaveJustBeforeTheListIsSetAgainIsStillAnswered) {
    std::string script = dir.write("s.txt", "a"), image = dir.write("i.tga", "a");
    ASSERT_TRUE(watch_setFiles({script}));
    save_by_rename(script, "b");
    /* the same folder and file, spelt otherwise, and repeated */
    ASSERT_TRUE(watch_setFiles(
        {script, dir.path + "/./i.tga",
         dir.path + "/../" + dir.path.substr(dir.path.rfind('/') + 1) + "/s.txt", script}));
    EXPECT_TRUE(watch_changed());

    write_in_place(image, "b");
    ASSERT_TRUE(watch_setFiles({image}));
    expect_answers(false, true);

    /* a file the new list leaves out changed while the old list held it */
    save_by_rename(image, "c");
    ASSERT_TRUE(watch_setFiles({script}));
    EXPECT_TRUE(watch_changed());

    /* deleted under one list, written anew under the next: a complete save */
    ASSERT_EQ(unlink(script.c_str()), 0);
    ASSERT_TRUE(watch_setFiles({script, image}));
    write_in_place(script, "d");
    EXPECT_TRUE(watch_changed());
}

TEST_F(Watch, AFileInANewFolderIsWatchedAndAFolderLeftOutAndBackAgainToo) {
    TempDir other;
    std::string script = dir.write("s.txt", "a"), model = other.write("m.3ds", "a");
    ASSERT_TRUE(watch_setFiles({script}));
    ASSERT_TRUE(watch_setFiles({script, model}));
    save_by_rename(model, "b");
    EXPECT_TRUE(watch_changed());

    ASSERT_TRUE(watch_setFiles({script}));
    save_by_rename(model, "c");
    expect_answers(false, false);

    ASSERT_TRUE(watch_setFiles({model, script}));
    save_by_rename(model, "d");
    EXPECT_TRUE(watch_changed());
}

} // namespace watch_test
