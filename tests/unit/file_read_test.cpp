/*
 * file_read_test.cpp - every reader of outside input on what is not a
 * regular file (a FIFO, a device, a folder, links to them): each stops at
 * once with its own message, never blocking in the open nor reading without
 * end; a file read no further than its size at open, and not at all when
 * it is larger than the reader's maximum.
 */
#include "kernel/demo.h"
#include "resources/file.h"
#include "resources/model3ds.h"
#include "resources/spline.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/temp_dir.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace file_read_test {

namespace {

struct Reader {
    const char *name;
    const char *file; /* the name it reads, with the extension it wants */
    std::function<void(const std::string &folder, const std::string &file)> read;
    std::function<std::string(const std::string &path, const std::string &file)> message;
};

const Reader readers[] = {
    {"script", "in.txt",
     [](const std::string &folder, const std::string &file) {
         static std::string path;
         path = folder + file;
         demoSystem.scriptPath = path.c_str();
         dkernel_loadScript();
     },
     [](const std::string &, const std::string &) {
         return std::string("Script: read error, line 1");
     }},
    {"spline", "in.spl",
     [](const std::string &folder, const std::string &file) {
         motion_load((folder + file).c_str());
     },
     [](const std::string &path, const std::string &) {
         return "Spline: error loading '" + path + "'";
     }},
    {"3DS model", "in.3ds",
     [](const std::string &folder, const std::string &file) {
         model_load(folder.c_str(), file.c_str());
     },
     [](const std::string &, const std::string &file) {
         return "3DS: error loading '" + file + "'\n";
     }},
    {"image", "in.tga",
     [](const std::string &folder, const std::string &file) { tex_load((folder + file).c_str()); },
     [](const std::string &path, const std::string &) {
         return "Error loading texture " + path + ": not a regular file\n";
     }},
};

/* Makes `path` something that is not a regular file. */
struct Target {
    const char *name;
    std::function<bool(const std::string &path)> make;
};

const Target targets[] = {
    {"a FIFO", [](const std::string &path) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"a link to an endless device",
     [](const std::string &path) { return symlink("/dev/zero", path.c_str()) == 0; }},
    {"a folder", [](const std::string &path) { return mkdir(path.c_str(), 0700) == 0; }},
    {"a link to a FIFO",
     [](const std::string &path) {
         return mkfifo((path + ".fifo").c_str(), 0600) == 0 &&
                symlink((path + ".fifo").c_str(), path.c_str()) == 0;
     }},
};

} // namespace

TEST(FileRead, EveryReaderStopsOnWhatIsNotARegularFileWithItsOwnMessage) {
    for (const Reader &reader : readers) {
        for (const Target &target : targets) {
            SCOPED_TRACE(std::string(reader.name) + " from " + target.name);
            TempDir dir;
            std::string folder = dir.path + "/", path = folder + reader.file;
            ASSERT_TRUE(target.make(path));
            std::string message = fatal_message([&] { reader.read(folder, reader.file); });
            EXPECT_EQ(message, reader.message(path, reader.file));
        }
    }
    demoSystem.scriptPath = nullptr;
}

/* A link to a regular file is followed. */
TEST(FileRead, LinksToRegularFilesAreFollowed) {
    TempDir dir;
    std::string target = dir.write("keys.spl", "1 2 3\n4 5 6\n");
    std::string link = dir.file("link.spl");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    Motion *motion = nullptr;
    ASSERT_EQ(fatal_message([&] { motion = motion_load(link.c_str()); }), "");
    EXPECT_EQ(motion->keyCount, 2);
    EXPECT_EQ(motion->channels, 3);
    motion_free(motion);
}

/* Bytes added after the open are not read: a file that grows while it is
 * read cannot keep a reader going. */
TEST(FileRead, NothingPastTheSizeAtOpenIsRead) {
    TempDir dir;
    std::string path = dir.write("grows.txt", "first\n");
    FILE *stream = file_open(path.c_str());
    ASSERT_NE(stream, nullptr);
    FILE *append = fopen(path.c_str(), "a");
    ASSERT_NE(append, nullptr);
    fputs("second\n", append);
    fclose(append);
    std::string read;
    int c;
    while ((c = getc(stream)) != EOF)
        read += (char)c;
    fclose(stream);
    EXPECT_EQ(read, "first\n");

    size_t size = 0;
    unsigned char *bytes = file_readAll(path.c_str(), &size, SIZE_MAX);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string((const char *)bytes, size), "first\nsecond\n");
    free(bytes);
}

/* A file of more than the reader's maximum is refused whole; one of exactly
 * the maximum is read. */
TEST(FileRead, AllOfAFileUpToTheMaximumAndNothingAbove) {
    const struct {
        const char *content;
        size_t maxSize;
        bool read;
    } cases[] = {{"12345", 4, false}, {"12345", 5, true}, {"12345", 6, true}, {"", 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.content) + " up to " + std::to_string(c.maxSize));
        TempDir dir;
        std::string path = dir.write("file.bin", c.content);
        size_t size = 99;
        errno = 0;
        unsigned char *bytes = file_readAll(path.c_str(), &size, c.maxSize);
        if (!c.read) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(size, 99u) << "size left alone";
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string((const char *)bytes, size), c.content);
        free(bytes);
    }
}

/* An image file past what the decoder takes is refused from its size (the
 * file is sparse: nothing of it is read). */
TEST(FileRead, AnImageFileAboveTheMaximumIsRefusedWithItsMessage) {
    TempDir dir;
    std::string path = dir.write("huge.tga", "TGA");
    ASSERT_EQ(truncate(path.c_str(), (off_t)INT_MAX + 1), 0);
    EXPECT_EQ(fatal_message([&] { tex_load(path.c_str()); }),
              "Error loading texture " + path + ": file too large\n");
}

}  // namespace file_read_test
