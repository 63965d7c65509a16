/*
 * tga_test.cpp - the TGA writer: the exact bytes of header, raw and
 * run-length data, its behaviour on files that cannot be written, and files
 * of many shapes read back by two independent decoders (SDL_image, ImageMagick).
 */
#include "gl/tga.h"
#include "support/files.h"
#include "support/pixels.h"
#include "support/temp_dir.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace tga_test {

/* ---------------------------------------------------------------------------
 * Helpers
 * ------------------------------------------------------------------------- */

static const Rgb X = {1, 2, 3}, Y = {4, 5, 6}, Z = {7, 8, 9};

/* Builds byte strings: numbers as bytes, pixels as the file holds them. */
struct Build {
    // Bytes are appended in stream order. An int keeps only its low byte, and a pixel is written
    // blue, green, red as the file stores it. Example: Build() << 0x81 << X gives {0x81, 3, 2, 1}.
    Bytes bytes;
    Build &operator<<(int byte) {
        bytes.push_back((uint8_t)byte);
        return *this;
    }
    Build &operator<<(Rgb p) {
        bytes.insert(bytes.end(), {(uint8_t)p.b, (uint8_t)p.g, (uint8_t)p.r});
        return *this;
    }
};

static Bytes rgb_of(const std::vector<Rgb> &pixels) {
    // Produces the writer's input layout: red, green, blue per pixel, in buffer order.
    Bytes out;
    for (Rgb p : pixels)
        out.insert(out.end(), {(uint8_t)p.r, (uint8_t)p.g, (uint8_t)p.b});
    return out;
}

static std::vector<Rgb> repeat(Rgb p, int n) {
    return std::vector<Rgb>(n, p);
}

/* n pixels, no two alike */
static std::vector<Rgb> distinct(int n, int from = 0) {
    std::vector<Rgb> out;
    for (int i = from; i < from + n; i++)
        out.push_back({(uint8_t)i, (uint8_t)(i >> 8), 200});
    return out;
}

static std::vector<Rgb> join(std::initializer_list<std::vector<Rgb>> parts) {
    std::vector<Rgb> out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

static Bytes read_descriptor(int file) {
    Bytes out;
    uint8_t block[65536];
    off_t at = 0;
    for (;;) {
        // pread reads from an explicit offset, so the whole file is read from byte 0 wherever the
        // writer left the file position. The loop ends at end of file or on an error.
        ssize_t got = pread(file, block, sizeof block, at);
        if (got <= 0)
            break;
        out.insert(out.end(), block, block + got);
        at += got;
    }
    return out;
}

/* Runs one writer on an in-memory file and returns what it wrote. */
template <typename Writer> static Bytes written_by(Writer writer) {
    // An anonymous in-memory file needs no path on disk. The writer must return 1; what it wrote
    // is then read back and the descriptor closed.
    int file = memfd_create("tga-test", 0);
    if (file < 0)
        throw std::runtime_error("memfd_create failed");
    EXPECT_EQ(writer(file), 1);
    Bytes out = read_descriptor(file);
    close(file);
    return out;
}

static Bytes rle_data(const Bytes &rgb, int width, int height) {
    return written_by([&](int f) { return write_tga_rle_data(f, rgb.data(), width, height); });
}

static Bytes raw_data(const Bytes &rgb, int width, int height) {
    return written_by([&](int f) { return write_tga_raw_data(f, rgb.data(), width, height); });
}

/* ---------------------------------------------------------------------------
 * Packets
 * ------------------------------------------------------------------------- */

struct PacketCase {
    const char *name;
    std::vector<Rgb> pixels;
    // A width of 0 puts all the pixels on one row; otherwise the height is the pixel count divided
    // by the width.
    int width; /* 0: one row */
    Bytes expected;
};

TEST(TgaRle, PacketsOfTheEdgeCases) {
    const PacketCase cases[] = {
        {"one pixel", {X}, 0, (Build() << 0x00 << X).bytes},
        {"two same", {X, X}, 0, (Build() << 0x81 << X).bytes},
        {"three different", {X, Y, Z}, 0, (Build() << 0x02 << X << Y << Z).bytes},
        {"127 same", repeat(X, 127), 0, (Build() << 0xFE << X).bytes},
        {"128 same: the last one alone", repeat(X, 128), 0,
         (Build() << 0xFE << X << 0x00 << X).bytes},
        {"200 same", repeat(X, 200), 0, (Build() << 0xFE << X << 0xC8 << X).bytes},
        {"X X Y Z Z", {X, X, Y, Z, Z}, 0, (Build() << 0x81 << X << 0x00 << Y << 0x81 << Z).bytes},
        {"X Y Y", {X, Y, Y}, 0, (Build() << 0x00 << X << 0x81 << Y).bytes},
        {"raw stops where a run starts",
         {X, Y, Z, Z},
         0,
         (Build() << 0x01 << X << Y << 0x81 << Z).bytes},
        {"run across a row end",
         {X, Y, Z, Z, Z, Y},
         3,
         (Build() << 0x01 << X << Y << 0x82 << Z << 0x00 << Y).bytes},
        {"run over three rows", join({{X}, repeat(Y, 7), {Z}}), 3,
         (Build() << 0x00 << X << 0x86 << Y << 0x00 << Z).bytes},
    };
    for (const PacketCase &c : cases) {
        int width = c.width ? c.width : (int)c.pixels.size();
        int height = (int)c.pixels.size() / width;
        EXPECT_EQ(rle_data(rgb_of(c.pixels), width, height), c.expected) << c.name;
    }
}

TEST(TgaRle, LongRawStretchesSplitAt127) {
    std::vector<Rgb> pixels = distinct(130);
    Build expected;
    // 0x7E is a raw packet of 127 pixels. The remaining 3 distinct pixels follow as 0x02, a raw
    // packet of 3.
    expected << 0x7E;
    for (int i = 0; i < 127; i++)
        expected << pixels[i];
    expected << 0x02 << pixels[127] << pixels[128] << pixels[129];
    EXPECT_EQ(rle_data(rgb_of(pixels), 130, 1), expected.bytes);

    /* 127 different, then a pair: the raw packet is full just before the run */
    pixels = join({distinct(127), {X, X}});
    expected = Build();
    expected << 0x7E;
    for (int i = 0; i < 127; i++)
        expected << pixels[i];
    expected << 0x81 << X;
    EXPECT_EQ(rle_data(rgb_of(pixels), 129, 1), expected.bytes);
}

TEST(TgaRle, CallersPixelsStayUnchanged) {
    // Both writers take the caller's RGB buffer. Comparing it with a copy afterwards shows neither
    // writes into it, for example while swapping red and blue.
    Bytes rgb = rgb_of(join({distinct(40), repeat(Y, 50)}));
    Bytes before = rgb;
    rle_data(rgb, 10, 9);
    raw_data(rgb, 10, 9);
    EXPECT_EQ(rgb, before);
}

/* ---------------------------------------------------------------------------
 * Any size: decoded by a strict reader of our own
 * ------------------------------------------------------------------------- */

/* Decodes `n` pixels back to RGB, checking what every packet may hold: runs
 * of 2 to 127, raw packets of 1 to 127 with no pixel equal to its successor
 * (it would have started a run), and no byte left over. */
static bool decode_rle(const Bytes &data, size_t n, Bytes &rgb, std::string &why) {
    rgb.clear();
    size_t at = 0;
    while (rgb.size() < 3 * n) {
        // Each failure sets `why` and returns false in one statement using the comma operator.
        if (at >= data.size())
            return why = "data ends early", false;
        int header = data[at++];
        // The low 7 bits plus 1 give 1 to 128 pixels. This reader refuses 128 and a run of 1,
        // which is stricter than the format allows. Example: 0x86 is a run of 7.
        size_t count = (header & 0x7F) + 1;
        bool run = header & 0x80;
        if (count > 127 || (run && count < 2))
            return why = "packet of " + std::to_string(count), false;
        // A run carries one pixel of 3 bytes repeated count times, while a raw packet carries
        // 3*count bytes.
        size_t bytes = run ? 3 : 3 * count;
        if (at + bytes > data.size() || rgb.size() + 3 * count > 3 * n)
            return why = "packet past the end", false;
        for (size_t k = 0; k < count; k++) {
            const uint8_t *p = &data[at + (run ? 0 : 3 * k)];
            // The file holds blue, green, red, so the bytes are reversed to get back the RGB of
            // the writer's input.
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
        if (!run)
            for (size_t k = 0; k + 1 < count; k++)
                if (std::equal(&data[at + 3 * k], &data[at + 3 * k + 3], &data[at + 3 * k + 3]))
                    return why = "raw packet holds a run", false;
        at += bytes;
    }
    // After exactly n pixels every byte must be used, so trailing packets or padding are caught
    // here.
    if (at != data.size())
        return why = "bytes after the last pixel", false;
    return true;
}

/* Stretches of one colour (some longer than a packet) between stretches of
 * noise, so runs and raw packets begin and end anywhere in the rows. */
static Bytes test_picture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Bytes rgb;
    size_t n = (size_t)width * (size_t)height;
    while (rgb.size() < 3 * n) {
        // Stretches are 1 to 300 pixels long, so flat stretches often exceed the 127-pixel packet
        // limit.
        size_t length = 1 + random() % 300;
        bool flat = random() % 2;
        uint8_t colour[3] = {(uint8_t)random(), (uint8_t)random(), (uint8_t)random()};
        for (size_t k = 0; k < length && rgb.size() < 3 * n; k++)
            for (int c = 0; c < 3; c++)
                rgb.push_back(flat ? colour[c] : (uint8_t)(random() % 4));
    }
    return rgb;
}

TEST(TgaRle, AnyWidthDecodesToItsPixelsWithTheSameBytes) {
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {7, 5}, {127, 3}, {895, 4}, {896, 4}, {1031, 3}, {4000, 3}, {3000, 300}};
    for (auto size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The width is used as the seed, so each size gets its own repeatable picture.
        Bytes rgb = test_picture(size.width, size.height, size.width);
        Bytes data = rle_data(rgb, size.width, size.height);
        Bytes decoded;
        std::string why;
        EXPECT_TRUE(decode_rle(data, rgb.size() / 3, decoded, why)) << why;
        EXPECT_EQ(decoded, rgb);
        /* the same stream as one column: rows change nothing */
        EXPECT_EQ(rle_data(rgb, 1, size.width * size.height), data);
    }
}

TEST(TgaRaw, PixelsInBufferOrderAsBlueGreenRed) {
    Bytes rgb = test_picture(1031, 70, 3); /* more than the writer's buffer */
    Bytes data = raw_data(rgb, 1031, 70);
    // Raw data has no header or packets: exactly 3 bytes per pixel, each pixel reordered to blue,
    // green, red.
    ASSERT_EQ(data.size(), rgb.size());
    for (size_t i = 0; i < rgb.size(); i += 3) {
        ASSERT_EQ(data[i], rgb[i + 2]) << i;
        ASSERT_EQ(data[i + 1], rgb[i + 1]) << i;
        ASSERT_EQ(data[i + 2], rgb[i]) << i;
    }
}

/* ---------------------------------------------------------------------------
 * Header and whole files
 * ------------------------------------------------------------------------- */

TEST(TgaFile, HeaderBytes) {
    Bytes raw = written_by([](int f) { return write_tga_header(f, 0x1234, 0x0201, 0); });
    Bytes rle = written_by([](int f) { return write_tga_header(f, 0x1234, 0x0201, 7); });
    // These are the 18 header bytes: image type at byte 2 (2 uncompressed, 10 run-length), width
    // and height little-endian at bytes 12 to 15, 24 bits per pixel, and descriptor 0. So 0x1234
    // becomes 0x34, 0x12. Any nonzero last argument, 7 here, selects run-length.
    Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x01, 0x02, 24, 0};
    EXPECT_EQ(raw, expected);
    expected[2] = 10;
    EXPECT_EQ(rle, expected);
}

TEST(TgaFile, PixelColourOrderInBothModes) {
    TempDir dir;
    Bytes rgb = {10, 20, 30};
    ASSERT_EQ(tga_save(dir.file("raw.tga").c_str(), rgb.data(), 1, 1, 0), 1);
    ASSERT_EQ(tga_save(dir.file("rle.tga").c_str(), rgb.data(), 1, 1, 1), 1);
    Bytes raw = read_file(dir.file("raw.tga"));
    Bytes rle = read_file(dir.file("rle.tga"));
    ASSERT_EQ(raw.size(), 18u + 3);
    // The run-length file holds one raw packet of one pixel: a 0x00 header and 3 bytes, so 18 + 4.
    ASSERT_EQ(rle.size(), 18u + 4);
    EXPECT_EQ(Bytes(raw.begin() + 18, raw.end()), (Bytes{30, 20, 10}));
    EXPECT_EQ(Bytes(rle.begin() + 18, rle.end()), (Bytes{0x00, 30, 20, 10}));
    EXPECT_EQ(rgb, (Bytes{10, 20, 30}));
}

TEST(TgaFile, FrameOf512By512Uncompressed) {
    TempDir dir;
    Bytes rgb = test_picture(512, 512, 9);
    ASSERT_EQ(tga_save(dir.file("f.tga").c_str(), rgb.data(), 512, 512, 0), 1);
    Bytes file = read_file(dir.file("f.tga"));
    // 512*512*3 = 786432 bytes of pixels plus the 18-byte header is 786450. A side of 512 is
    // 0x0200, stored as 0, 2.
    ASSERT_EQ(file.size(), 786450u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18),
              (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 24, 0}));
}

TEST(TgaFile, ReplacesAnExistingFile) {
    TempDir dir;
    std::string path = dir.file("f.tga");
    Bytes big = test_picture(64, 64, 1), small = {1, 2, 3};
    ASSERT_EQ(tga_save(path.c_str(), big.data(), 64, 64, 0), 1);
    ASSERT_EQ(tga_save(path.c_str(), small.data(), 1, 1, 0), 1);
    // 21 bytes rather than the first file's 18 + 12288 shows the second save truncates the old
    // file instead of writing over its start.
    EXPECT_EQ(read_file(path).size(), 18u + 3);
}

TEST(TgaFile, FailuresLoseOnlyThatFile) {
    TempDir dir;
    Bytes rgb = test_picture(300, 200, 2);
    /* no such folder: nothing created */
    EXPECT_EQ(tga_save(dir.file("missing/f.tga").c_str(), rgb.data(), 300, 200, 1), 0);
    EXPECT_FALSE(exists(dir.file("missing")));
    /* a full disk: every write fails */
    EXPECT_EQ(tga_save("/dev/full", rgb.data(), 300, 200, 0), 0);
    EXPECT_EQ(tga_save("/dev/full", rgb.data(), 300, 200, 1), 0);
    /* sides the header cannot hold: nothing created */
    const int sides[][2] = {{0, 5}, {5, 0}, {-1, 5}, {65536, 1}, {1, 65536}};
    for (auto side : sides) {
        EXPECT_EQ(tga_save(dir.file("odd.tga").c_str(), rgb.data(), side[0], side[1], 0), 0);
        EXPECT_FALSE(exists(dir.file("odd.tga")));
    }
    /* and the writer is fine afterwards */
    std::string path = dir.file("after.tga");
    ASSERT_EQ(tga_save(path.c_str(), rgb.data(), 300, 200, 0), 1);
    EXPECT_EQ(read_file(path).size(), 18u + rgb.size());
}

TEST(TgaFile, ExclusiveCreationRefusesATakenName) {
    TempDir dir;
    std::string path = dir.file("taken.tga");
    // With the second argument 1 creation is exclusive and refuses an existing name with a
    // negative result; with 0 the existing file is opened.
    int file = tga_create(path.c_str(), 1);
    ASSERT_GE(file, 0);
    close(file);
    EXPECT_LT(tga_create(path.c_str(), 1), 0);
    file = tga_create(path.c_str(), 0);
    EXPECT_GE(file, 0);
    close(file);
}

/* ---------------------------------------------------------------------------
 * Independent decoders
 * ------------------------------------------------------------------------- */

/* ImageMagick's reading (Debian's imagemagick), as a binary PPM of RGB rows
 * turned bottom row first. Its own orientation step reads the origin bit. */
static bool decode_imagemagick(const std::string &path, int &width, int &height, Bytes &rgb) {
    std::string out = path + ".ppm";
    std::string command =
        "/usr/bin/convert '" + path + "' -auto-orient -flip -depth 8 'ppm:" + out + "'";
    if (system(command.c_str()) != 0)
        return false;
    Bytes file = read_file(out);
    int maxValue = 0, headerLength = 0;
    std::string head(file.begin(), file.begin() + std::min<size_t>(file.size(), 32));
    // Only the first 32 bytes are parsed. %n stores the offset just after "255", and the test
    // requires 8-bit samples.
    if (sscanf(head.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &headerLength) != 3 ||
        maxValue != 255)
        return false;
    // Exactly one whitespace byte separates the PPM header from its pixel data, so skipping it
    // leaves only the RGB bytes.
    rgb.assign(file.begin() + headerLength + 1, file.end()); /* one white space after 255 */
    return true;
}

TEST(TgaDecoders, SdlImageAndImageMagickReadBackEveryPixel) {
    TempDir dir;
    const struct { int width, height; } sizes[] = {{1, 1}, {7, 5}, {513, 2}, {1031, 3}, {2000, 7}};
    const struct {
        const char *name;
        bool (*decode)(const std::string &, int &, int &, Bytes &);
    } decoders[] = {{"SDL_image", image_decodeRows}, {"ImageMagick", decode_imagemagick}};
    for (auto size : sizes) {
        // The seed depends on both sides, so every size gets a different picture.
        Bytes rgb = test_picture(size.width, size.height, size.width * 31 + size.height);
        for (int compress = 0; compress < 2; compress++) {
            std::string path =
                dir.file("p" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                         "_" + std::to_string(compress) + ".tga");
            // Each picture is saved once uncompressed and once run-length. Both decoders must give
            // back the exact size and every pixel byte.
            ASSERT_EQ(tga_save(path.c_str(), rgb.data(), size.width, size.height, compress), 1);
            for (auto decoder : decoders) {
                SCOPED_TRACE(std::string(decoder.name) + " " + path);
                int width = 0, height = 0;
                Bytes decoded;
                ASSERT_TRUE(decoder.decode(path, width, height, decoded));
                EXPECT_EQ(width, size.width);
                EXPECT_EQ(height, size.height);
                EXPECT_TRUE(decoded == rgb) << "pixels differ";
            }
        }
    }
}

}  // namespace tga_test
