/*
 * imagecheck_test.cpp - image files whose headers declare more than their
 * bytes can hold, or more than OpenGL takes: refused from the header, before
 * the image library allocates the declared size.
 */
#include "resources/imagecheck.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/files.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace imagecheck_test {

namespace {

const char *const TRUNCATED = "truncated or corrupt file";
const char *const TOO_LARGE = "larger than 16384 pixels a side";
const char *const TOO_MUCH = "larger than 256 MiB decoded";
const char *const NOT_OURS = "not a BMP, JPEG or TGA file";

void put16le(Bytes &b, size_t at, unsigned value) {
    b[at] = (unsigned char)(value & 0xFF);
    b[at + 1] = (unsigned char)(value >> 8);
}

/* A TGA header of the given type, 24 bits, and `data` bytes after it. */
Bytes tga(int type, unsigned width, unsigned height, size_t data, unsigned char fill = 0) {
    Bytes b(18 + data, fill);
    memset(b.data(), 0, 18);
    b[2] = (unsigned char)type;
    put16le(b, 12, width);
    put16le(b, 14, height);
    b[16] = 24;
    return b;
}

/* Run-length data that gives the most pixels: repeat packets of 128. */
Bytes tga_rle(unsigned width, unsigned height, size_t packets) {
    Bytes b = tga(10, width, height, 0);
    for (size_t i = 0; i < packets; i++)
        for (unsigned char byte : {0xFF, 0x20, 0x40, 0x60})
            b.push_back(byte);
    return b;
}

/* A BMP with a 40-byte header and 24-bit rows, `data` bytes of pixels. */
Bytes bmp(int32_t width, int32_t height, size_t data) {
    Bytes b(54 + data, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[10] = 54;
    b[14] = 40;
    for (int k = 0; k < 4; k++) {
        b[18 + k] = (unsigned char)((uint32_t)width >> (8 * k));
        b[22 + k] = (unsigned char)((uint32_t)height >> (8 * k));
    }
    b[26] = 1;
    b[28] = 24;
    return b;
}

Bytes with_byte(Bytes b, size_t at, unsigned char value) {
    b[at] = value;
    return b;
}

/* Bytes after the end, to give a JPEG's size bound room. */
Bytes padded(Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
}

/* The fixture JPEG with its frame header declaring another size. */
Bytes jpeg(unsigned width, unsigned height) {
    Bytes b = read_file(FIXTURES_DIR "/images/rgb.jpg");
    for (size_t at = 2; at + 8 < b.size(); at++) {
        if (b[at] == 0xFF && (b[at + 1] == 0xC0 || b[at + 1] == 0xC2)) {
            b[at + 5] = (unsigned char)(height >> 8);
            b[at + 6] = (unsigned char)height;
            b[at + 7] = (unsigned char)(width >> 8);
            b[at + 8] = (unsigned char)width;
            return b;
        }
    }
    ADD_FAILURE() << "no frame header in rgb.jpg";
    return b;
}

struct Case {
    const char *name;
    Bytes bytes;
    const char *refusal; /* nullptr: handed to the decoder */
};

std::vector<Case> cases(void) {
    return {
        /* the two size bombs found: 23 and 612 bytes declaring 16383 x 32767 */
        {"bomb.tga", tga(2, 16383, 32767, 5), TOO_LARGE},
        {"bomb.jpg", jpeg(16383, 32767), TOO_LARGE},
        {"wide.tga", tga(2, 16385, 1, 3 * 16385), TOO_LARGE},
        {"wide.bmp", bmp(16385, 1, 49156), TOO_LARGE},
        {"tall.bmp", bmp(1, -16385, 4 * 16385), TOO_LARGE},
        {"largest.tga", tga(2, 16384, 1, 3 * 16384), nullptr},
        /* uncompressed: every byte */
        {"raw.tga", tga(2, 16384, 16384, 5), TRUNCATED},
        {"rawshort.tga", tga(2, 4, 4, 47), TRUNCATED},
        {"raw.tga", tga(2, 4, 4, 48), nullptr},
        {"raw.bmp", bmp(16000, 16000, 100), TRUNCATED},
        {"rawshort.bmp", bmp(4, 4, 47), TRUNCATED},
        {"raw.bmp", bmp(4, 4, 48), nullptr},
        /* run-length: 128 pixels per 4 bytes at 24 bits */
        {"rle.tga", tga_rle(16384, 16384, 25), TRUNCATED},
        {"rle.tga", tga_rle(128, 129, 128), TRUNCATED},
        {"rle.tga", tga_rle(128, 128, 128), nullptr},
        /* JPEG: 4096 pixels per byte of file */
        {"large.jpg", jpeg(16000, 16000), TRUNCATED},
        {"small.jpg", jpeg(64, 64), nullptr},
        /* headers too short to read, and names of no kind */
        {"short.tga", Bytes(10, 0), NOT_OURS},
        {"short.bmp", Bytes{'B', 'M', 0, 0}, TRUNCATED},
        {"other.png", tga(2, 60000, 60000, 0), NOT_OURS},
        /* the bytes must be of the kind the name gives */
        {"odd.jpg", bmp(4, 4, 48), NOT_OURS},
        {"odd.bmp", jpeg(4, 4), NOT_OURS},
        {"odd.tga", jpeg(4, 4), NOT_OURS},
        {"odd.tga", with_byte(tga(2, 4, 4, 48), 2, 4), NOT_OURS},   /* no such type */
        {"odd.tga", with_byte(tga(2, 4, 4, 48), 16, 12), NOT_OURS}, /* no such depth */
        {"odd.tga", with_byte(tga(2, 4, 4, 48), 1, 2), NOT_OURS},   /* no such colour map */
        /* BMP headers that run past the file */
        {"info.bmp", with_byte(bmp(4, 4, 48), 17, 0xFF), TRUNCATED}, /* 4 GiB info header */
        {"info.bmp", with_byte(bmp(4, 4, 48), 14, 20), TRUNCATED},   /* shorter than it reads */
        {"offset.bmp", with_byte(with_byte(bmp(4, 4, 48), 30, 1), 13, 0x7F), TRUNCATED},
        {"rle.bmp", with_byte(bmp(4, 4, 48), 30, 1), nullptr},
        /* 256 MiB at 4 bytes a pixel: 8192 x 8192 */
        {"most.tga", tga_rle(8192, 8192, 8192 * 8192 / 128), nullptr},
        {"over.tga", tga_rle(8193, 8192, 8193 * 8192 / 128 + 1), TOO_MUCH},
        {"most.jpg", padded(jpeg(8192, 8192), 16384), nullptr},
        {"over.jpg", padded(jpeg(8192, 8193), 16400), TOO_MUCH},
    };
}

} // namespace

TEST(ImageCheck, DeclaredSizesMustFitTheBytesAndTheLargestTexture) {
    for (const Case &c : cases()) {
        const char *refusal = image_refusal(c.name, c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(refusal, c.refusal) << c.name << ", " << c.bytes.size() << " bytes";
    }
}

TEST(ImageCheck, DeclaredSizeIsReadFromEachKindOfHeader) {
    long width = 0, height = 0;
    Bytes t = tga(2, 300, 200, 0);
    ASSERT_TRUE(image_declaredSize(IMAGE_TGA, t.data(), t.size(), &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    Bytes b = bmp(70, -50, 0);
    ASSERT_TRUE(image_declaredSize(IMAGE_BMP, b.data(), b.size(), &width, &height));
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 50);
    Bytes j = jpeg(640, 480);
    ASSERT_TRUE(image_declaredSize(IMAGE_JPEG, j.data(), j.size(), &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

/* The loader itself, in a child whose address space has room for a few
 * dozen megabytes more: the image library allocating any declared size of
 * these files would fail there with its own message. */
TEST(ImageCheck, LoaderRefusesBombsWithoutAllocatingThem) {
    char pattern[] = "/tmp/imagecheck-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    for (const Case &c : cases()) {
        if (!c.refusal || image_nameKind(c.name) == IMAGE_OTHER)
            continue;
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        std::ofstream(path, std::ios::binary)
            .write((const char *)c.bytes.data(), (std::streamsize)c.bytes.size());
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            long pages = 0;
            FILE *statm = fopen("/proc/self/statm", "r");
            if (!statm || fscanf(statm, "%ld", &pages) != 1)
                _exit(3);
            fclose(statm);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max =
                (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + 64u * 1024 * 1024;
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(4);
            std::string message = fatal_message([&] { tex_load(path.c_str()); });
            ssize_t written = write(channel[1], message.data(), message.size());
            _exit(written == (ssize_t)message.size() ? 0 : 5);
        }
        close(channel[1]);
        std::string message;
        char buffer[512];
        ssize_t got;
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, (size_t)got);
        close(channel[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(message, "Error loading texture " + path + ": " + c.refusal + "\n");
    }
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace imagecheck_test
