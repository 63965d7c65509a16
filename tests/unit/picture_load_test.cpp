/*
 * picture_load_test.cpp - the texture loader on bytes that are not what the
 * name says, and on JPEG files cut short: only the decoder of the name's
 * kind sees the bytes, a JPEG without its end marker loads as a whole one
 * does, and a cut scan is refused.
 */
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace picture_load_test {

namespace {

/* A whole 1 x 1 GIF: 35 bytes. */
const std::string GIF("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                      35);

/* The JPEG fixture with `count` bytes at `at` taken out. */
std::string jpeg_without(size_t at, size_t count) {
    std::string bytes = image_fixture("rgb.jpg");
    return bytes.erase(at, count);
}

} // namespace

TEST(PictureLoad, BytesOfAnotherKindAreRefusedAndCutJpegScansToo) {
    const std::string whole = image_fixture("rgb.jpg");
    const size_t end = whole.size() - 2; /* the end marker's place */
    struct Case {
        const char *name;
        std::string bytes;
        const char *refusal; /* nullptr: loads */
    } cases[] = {
        {"odd.jpg", GIF, "not a BMP, JPEG or TGA file"},
        {"odd.bmp", GIF, "not a BMP, JPEG or TGA file"},
        {"odd.tga", GIF, "not a BMP, JPEG or TGA file"},
        {"bmp.jpg", image_fixture("rgb24.bmp"), "not a BMP, JPEG or TGA file"},
        {"jpeg.tga", whole, "not a BMP, JPEG or TGA file"},
        {"tga.bmp", image_fixture("rgb24.tga"), "not a BMP, JPEG or TGA file"},
        {"whole.jpg", whole, nullptr},
        {"noend.jpg", whole.substr(0, end), nullptr},
        {"cut.jpg", whole.substr(0, end - 30), "truncated or corrupt file"},
        {"gap.jpg", jpeg_without(end - 40, 30), "truncated or corrupt file"},
        {"scanstart.jpg", whole.substr(0, 290), "truncated or corrupt file"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write(c.name, c.bytes);
        int index = -1;
        std::string message = fatal_message([&] { index = tex_load(path.c_str()); });
        if (c.refusal) {
            EXPECT_EQ(message, "Error loading texture " + path + ": " + c.refusal + "\n");
            continue;
        }
        ASSERT_EQ(message, "");
        EXPECT_EQ(tex_array[index]->width, 48);
        EXPECT_EQ(tex_array[index]->height, 32);
    }
}

/* What a JPEG without its end marker shows is what the whole file shows. */
TEST(PictureLoad, JpegWithoutItsEndMarkerShowsTheWholePicture) {
    TempDir dir;
    std::string whole = image_fixture("rgb.jpg");
    std::string a = dir.write("whole.jpg", whole);
    std::string b = dir.write("noend.jpg", whole.substr(0, whole.size() - 2));
    int first = -1, second = -1;
    ASSERT_EQ(fatal_message([&] { first = tex_load(a.c_str()); }), "");
    ASSERT_EQ(fatal_message([&] { second = tex_load(b.c_str()); }), "");
    const Texture *x = tex_array[first], *y = tex_array[second];
    ASSERT_EQ(x->components, y->components);
    size_t bytes = (size_t)((x->width * x->components + 3) & ~3) * (size_t)x->height;
    EXPECT_EQ(memcmp(x->data, y->data, bytes), 0);
}

}  // namespace picture_load_test
