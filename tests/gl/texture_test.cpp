/*
 * texture_test.cpp - the texture table against a real OpenGL context.
 *
 * Images come from tests/fixtures/images (written by tools/make_test_images.py):
 * every file is the same 3 x 2 grid of cells, so one table of colours checks
 * that each file kind and depth reaches OpenGL without swapped channels,
 * shifted rows or lost alpha. State is read back from OpenGL itself.
 */
#include "resources/cache.h"
#include "resources/file.h"
#include "resources/limits.h"
#include "resources/texture.h"
#include "support/fatal.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace texture_test {

namespace {

typedef std::vector<unsigned char> Bytes;

/* The grid that every fixture image holds (see tools/make_test_images.py). */
const Rgb kColours[2][3] = {
    {{255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 150}},
    {{255, 255, 255, 100}, {0, 0, 0, 50}, {40, 120, 200, 0}},
};
const int kGreys[2][3] = {{0, 60, 120}, {180, 240, 255}};

std::string image_path(const char *name) {
    return std::string(FIXTURES_DIR) + "/images/" + name;
}

Bytes read_bytes(const std::string &path) {
    Bytes bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back((unsigned char)c);
    fclose(file);
    return bytes;
}

/* A scratch folder for renamed, cut-off and palette files. */
struct ScratchDir {
    std::string path;
    std::vector<std::string> files;
    ScratchDir() {
        char name[] = "/tmp/texture_test.XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~ScratchDir() {
        for (const std::string &file : files)
            unlink(file.c_str());
        rmdir(path.c_str());
    }
    std::string put(const std::string &name, const Bytes &bytes) {
        std::string file = path + "/" + name;
        FILE *out = fopen(file.c_str(), "wb");
        if (out) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
        }
        files.push_back(file);
        return file;
    }
};

GLint level_param(GLenum target, int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

GLint tex_param(GLenum target, GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

GLint get_integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

GLint gl_env_mode(void) {
    GLint value = -1;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    return value;
}

/* Level `level` of an uploaded texture as RGBA bytes. Binds behind the cache's
 * back, so the cache is reset afterwards. */
Bytes texels(int index, int level = 0) {
    const Texture *texture = tex_array[index];
    glBindTexture(texture->target, texture->id);
    int width = level_param(texture->target, level, GL_TEXTURE_WIDTH);
    int height = level_param(texture->target, level, GL_TEXTURE_HEIGHT);
    Bytes pixels((size_t)(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4, 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(texture->target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    tex_reset_bind();
    return pixels;
}

/* Draws the bound texture over the whole window and reads row `y` back. */
Bytes draw_and_read_row(int y) {
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    Bytes row(GLTEST_WIDTH * 4);
    glReadPixels(0, y, GLTEST_WIDTH, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    return row;
}

::testing::AssertionResult near_rgb(const unsigned char *got, Rgb want, int tolerance) {
    if (abs(got[0] - want.r) <= tolerance && abs(got[1] - want.g) <= tolerance &&
        abs(got[2] - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << (int)got[0] << ", " << (int)got[1] << ", " << (int)got[2] << "), want ("
           << want.r << ", " << want.g << ", " << want.b << ")";
}

class TextureTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        tex_reset_bind();
    }
    void TearDown() override {
        glDisable(GL_TEXTURE_1D);
        glColor4f(1, 1, 1, 1);
        tex_reset_bind();
    }

    /* A packed buffer texture filled with `bytes`, repeated as needed. */
    static int filled(int width, int height, GLenum format, int components, const Bytes &bytes) {
        int index = tex_new(width, height, format, components);
        for (int i = 0; i < width * height * components; i++)
            tex_array[index]->data[i] = bytes[i % bytes.size()];
        return index;
    }
};

/* ---------------------------------------------------------------------------
 * Image files: layout, depth and colours
 * ------------------------------------------------------------------------- */

struct ImageCase {
    const char *file;
    GLenum format;
    int components;
    bool grey;     /* cells hold kGreys instead of kColours */
    bool alpha;    /* cells carry kColours' alpha */
    int cell;      /* pixels per cell side */
    int tolerance; /* JPEG is lossy */
};

const ImageCase kImages[] = {
    {"rgb24.tga", GL_BGR, 3, false, false, 1, 0},
    {"rgba32.tga", GL_RGBA, 4, false, true, 1, 0},
    {"grey8.tga", GL_RGB, 3, true, false, 1, 0},
    {"rgb24.bmp", GL_BGR, 3, false, false, 1, 0},
    {"rgba32.bmp", GL_BGRA, 4, false, true, 1, 0},
    {"rgba32_fields.bmp", GL_BGRA, 4, false, true, 1, 0},
    {"pal8.bmp", GL_RGB, 3, false, false, 1, 0},
    {"rgb.jpg", GL_RGB, 3, false, false, 16, 6},
    {"grey.jpg", GL_RGB, 3, true, false, 16, 6},
};

TEST_F(TextureTest, EveryFileKindAndDepthKeepsItsColours) {
    for (const ImageCase &c : kImages) {
        SCOPED_TRACE(c.file);
        int index = tex_load(image_path(c.file).c_str());
        Texture *texture = tex_array[index];
        ASSERT_EQ(texture->width, 3 * c.cell);
        ASSERT_EQ(texture->height, 2 * c.cell);
        EXPECT_EQ(texture->format, (GLenum)c.format);
        EXPECT_EQ(texture->components, c.components);
        EXPECT_NE(texture->surface, nullptr);
        EXPECT_NE(texture->data, nullptr);

        tex_properties(index, TEX_LINEAR | TEX_CLAMP);
        tex_upload(index);
        EXPECT_EQ(texture->surface, nullptr);
        EXPECT_EQ(texture->data, nullptr);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        glBindTexture(GL_TEXTURE_2D, texture->id);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 3 * c.cell);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 2 * c.cell);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE), 8);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE), c.components == 4 ? 8 : 0);

        Bytes pixels = texels(index);
        int width = 3 * c.cell;
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 3; x++) {
                Rgb want = kColours[y][x];
                if (c.grey)
                    want = {kGreys[y][x], kGreys[y][x], kGreys[y][x], 255};
                if (!c.alpha)
                    want.a = 255;
                int px = x * c.cell + c.cell / 2, py = y * c.cell + c.cell / 2;
                const unsigned char *got = &pixels[(size_t)(py * width + px) * 4];
                EXPECT_TRUE(near_rgb(got, want, c.tolerance)) << "cell " << x << ", " << y;
                EXPECT_EQ(got[3], want.a) << "cell " << x << ", " << y;
            }
        }
    }
}

/* The mipmapped path goes through GLU, which reads the layout on its own. */
TEST_F(TextureTest, MipmappedFileKeepsItsColours) {
    int index = tex_load(image_path("rgba32.tga").c_str());
    tex_upload(index);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    /* GLU rescales 3 x 2 to a power of two, mixing neighbours; still the top
     * row runs from red on the left to blue on the right. */
    int width = level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH);
    Bytes pixels = texels(index);
    ASSERT_GE(width, 2);
    const unsigned char *left = &pixels[0], *right = &pixels[(size_t)(width - 1) * 4];
    EXPECT_GT(left[0], left[2] + 100);
    EXPECT_GT(right[2], right[0] + 100);
}

TEST_F(TextureTest, ExtensionPicksTheRuleAndCaseMatters) {
    ScratchDir dir;
    Bytes jpeg = read_bytes(image_path("rgb.jpg"));
    Bytes tga = read_bytes(image_path("rgba32.tga"));
    Bytes bmp = read_bytes(image_path("rgba32.bmp"));
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(tga.empty());
    ASSERT_FALSE(bmp.empty());

    struct {
        const char *name;
        const Bytes &bytes;
        GLenum format; /* 0: the path is refused, or the bytes when kind is */
        bool kind;     /* refused as bytes of another kind than the name's */
    } cases[] = {
        {"upper.JPG", jpeg, GL_RGB, false},
        {"mixed.Jpg", jpeg, 0, false},
        {"upper.TGA", tga, GL_RGBA, false},
        /* ".bmp" is tested first: the name gives a BMP */
        {"both.bmp.tga", bmp, GL_BGRA, false},
        {"both.bmp.tga", tga, 0, true},
        {"none", tga, 0, false},
        {"other.png", tga, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.put(c.name, c.bytes);
        int before = tex_number;
        int index = -1;
        std::string message = fatal_message([&] { index = tex_load(path.c_str()); });
        if (c.kind) {
            EXPECT_EQ(message,
                      "Error loading texture " + path + ": not a BMP, JPEG or TGA file\n");
            continue;
        }
        if (c.format == 0) {
            EXPECT_EQ(message, "Texture: error loading '" + path + "'\n");
            EXPECT_EQ(tex_number, before);
            continue;
        }
        ASSERT_EQ(message, "");
        EXPECT_EQ(index, before);
        EXPECT_EQ(tex_array[index]->format, c.format);
        tex_properties(index, TEX_LINEAR);
        tex_upload(index);
        Bytes pixels = texels(index);
        /* Top-left cell: red whatever the layout rule. */
        EXPECT_TRUE(near_rgb(&pixels[0], kColours[0][0], 6));
    }
}

TEST_F(TextureTest, BadFilesStopWithTheDecoderMessage) {
    ScratchDir dir;
    Bytes tga24 = read_bytes(image_path("rgb24.tga"));
    Bytes tga32 = read_bytes(image_path("rgba32.tga"));
    Bytes bmp = read_bytes(image_path("rgb24.bmp"));
    Bytes pal = read_bytes(image_path("pal8.bmp"));
    Bytes jpeg = read_bytes(image_path("rgb.jpg"));
    auto cut = [](const Bytes &bytes, size_t keep) {
        return Bytes(bytes.begin(), bytes.begin() + (ptrdiff_t)keep);
    };
    /* An RLE TGA whose last packet is missing. */
    Bytes rle(tga24.begin(), tga24.begin() + 18);
    rle[2] = 10;
    for (unsigned char byte : {0x82, 0, 0, 255}) /* three red pixels, then nothing */
        rle.push_back(byte);

    struct {
        const char *name;
        Bytes bytes;
        const char *reason; /* nullptr: whatever the image library says */
    } cases[] = {
        {"missing.tga", {}, nullptr},
        {"empty.tga", {}, nullptr},
        {"garbage.tga", Bytes(40, 0x7F), nullptr},
        {"short24.tga", cut(tga24, tga24.size() - 6), "truncated or corrupt file"},
        {"short32.tga", cut(tga32, 30), "truncated or corrupt file"},
        {"shortrle.tga", rle, "truncated or corrupt file"},
        {"header.bmp", cut(bmp, 10), "truncated or corrupt file"},
        {"short.bmp", cut(bmp, bmp.size() - 1), nullptr},
        {"shortpal.bmp", cut(pal, pal.size() - 2), nullptr},
        {"scan.jpg", cut(jpeg, jpeg.size() - 10), "truncated or corrupt file"},
        {"header.jpg", cut(jpeg, 100), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path + "/" + c.name;
        if (strcmp(c.name, "missing.tga") != 0)
            dir.put(c.name, c.bytes);
        int before = tex_number;
        std::string message = fatal_message([&] { tex_load(path.c_str()); });
        std::string prefix = "Error loading texture " + path + ": ";
        if (c.reason) {
            EXPECT_EQ(message, prefix + c.reason + "\n");
        } else {
            ASSERT_GT(message.size(), prefix.size() + 1);
            EXPECT_EQ(message.substr(0, prefix.size()), prefix);
            EXPECT_EQ(message.back(), '\n');
        }
        EXPECT_EQ(tex_number, before); /* a file that fails takes no slot */
    }
}

TEST_F(TextureTest, UnknownRuleStops) {
    std::string path = image_path("rgb24.tga");
    for (int rule : {0, 4}) {
        EXPECT_EQ(fatal_message([&] { tex_load_from_file(path.c_str(), rule); }),
                  "Error loading texture " + path + ": No format specified in code\n");
    }
    EXPECT_EQ(tex_array[tex_load_from_file(path.c_str(), 1)]->format, (GLenum)GL_BGR);
}

/* ---------------------------------------------------------------------------
 * Buffers, properties and upload
 * ------------------------------------------------------------------------- */

TEST_F(TextureTest, NewRecordHasTheDefaults) {
    int before = tex_number;
    int index = tex_init();
    EXPECT_EQ(index, before);
    EXPECT_EQ(tex_number, before + 1);
    const Texture *texture = tex_array[index];
    EXPECT_EQ(texture->id, TEX_NOT_UPLOADED);
    EXPECT_EQ(texture->properties, 0);
    EXPECT_EQ(texture->target, (GLenum)GL_TEXTURE_2D);
    EXPECT_EQ(texture->filter, (GLenum)GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(texture->wrap, (GLenum)GL_REPEAT);
    EXPECT_EQ(texture->envMode, (GLenum)GL_REPLACE);
    EXPECT_EQ(texture->width, 0);
    EXPECT_EQ(texture->data, nullptr);
}

/* Packed rows three pixels wide are where an unpack alignment of 4 goes wrong. */
TEST_F(TextureTest, PackedBuffersUploadExactly) {
    struct {
        int width, height;
        GLenum format;
        int components;
        int properties;
    } cases[] = {
        {3, 2, GL_RGB, 3, TEX_LINEAR},
        {3, 3, GL_BGR, 3, TEX_LINEAR},
        {5, 3, GL_LUMINANCE, 1, TEX_LINEAR},
        {3, 2, GL_BGRA, 4, TEX_LINEAR},
        {4, 4, GL_BGR, 3, 0}, /* power of two: GLU keeps level 0 as it is */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        int index = tex_new(c.width, c.height, c.format, c.components);
        unsigned char *data = tex_array[index]->data;
        for (int i = 0; i < c.width * c.height * c.components; i++)
            data[i] = (unsigned char)(7 * i + 3);
        tex_properties(index, c.properties);
        tex_upload(index);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        EXPECT_NE(tex_array[index]->data, nullptr); /* a buffer of its own stays */

        Bytes pixels = texels(index);
        ASSERT_EQ(pixels.size(), (size_t)c.width * c.height * 4);
        for (int p = 0; p < c.width * c.height; p++) {
            const unsigned char *src = &data[p * c.components];
            const unsigned char *got = &pixels[p * 4];
            Rgb want;
            if (c.format == GL_LUMINANCE) /* read back as RGBA: luminance lands in red */
                want = {src[0], 0, 0, 255};
            else if (c.format == GL_RGB)
                want = {src[0], src[1], src[2], 255};
            else
                want = {src[2], src[1], src[0], c.components == 4 ? src[3] : 255};
            ASSERT_TRUE(near_rgb(got, want, 0)) << "pixel " << p;
            ASSERT_EQ(got[3], want.a) << "pixel " << p;
        }
        EXPECT_EQ(get_integer(GL_UNPACK_ALIGNMENT), 4);
    }
}

/* A power-of-two picture whose pixels go at the upload gets its levels made
 * in its own buffer; every level must be the one GLU makes (a picture that
 * keeps its pixels still goes through GLU). Odd pixels, padded rows and
 * chains that end in a single row or column. */
TEST_F(TextureTest, LevelsMadeInPlaceAreTheOnesGluMakes) {
    ScratchDir dir;
    const struct {
        int width, height;
        unsigned layout;
    } shapes[] = {{1, 1, TGA_RGB}, {2, 2, TGA_RGB},  {2, 8, TGA_RGB},    {16, 4, TGA_RGB},
                  {4, 16, TGA_RGB}, {8, 1, TGA_RGB}, {1, 8, TGA_ALPHA}, {32, 32, TGA_ALPHA}};
    unsigned seed = 7;
    for (const auto &shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
        std::vector<Rgb> pixels((size_t)shape.width * (size_t)shape.height);
        for (Rgb &p : pixels) {
            seed = seed * 1103515245u + 12345u;
            p = {(int)(seed >> 8) & 255, (int)(seed >> 16) & 255, (int)(seed >> 24) & 255,
                 (int)(seed >> 4) & 255};
        }
        std::string path = dir.put("levels.tga", {});
        tga_write(path, shape.width, shape.height, pixels, shape.layout);
        int viaGlu = tex_load(path.c_str()), inPlace = tex_load(path.c_str());
        tex_properties(viaGlu, TEX_KEEP_PIXELS);
        tex_upload(viaGlu);
        tex_upload(inPlace);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        int levels = 0;
        for (int side = std::max(shape.width, shape.height); side > 1; side /= 2)
            levels++;
        for (int level = 0; level <= levels; level++)
            EXPECT_EQ(texels(inPlace, level), texels(viaGlu, level)) << "level " << level;
        tex_free(viaGlu);
        tex_free(inPlace);
    }
}

static int bigReads;
static void count_big(const char *path) {
    if (strstr(path, "big.bmp"))
        bigReads++;
}

/* Six sections naming an 8192 x 8192 picture (a 1,080-byte RLE BMP of one
 * colour) share one texture: the file is read and decoded once. */
TEST_F(TextureTest, ABigPictureNamedSixTimesIsDecodedOnce) {
    ScratchDir dir;
    Bytes bmp(14 + 40 + 1024 + 2, 0);
    auto le32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bmp[at + i] = (unsigned char)(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    le32(2, (uint32_t)bmp.size());
    le32(10, 14 + 40 + 1024);
    le32(14, 40), le32(18, 8192), le32(22, 8192);
    bmp[26] = 1, bmp[28] = 8;
    le32(30, 1), le32(34, 2), le32(46, 256); /* RLE8, 2 bytes of pixels, 256 colours */
    bmp[54] = 200, bmp[55] = 100, bmp[56] = 50; /* colour 0 */
    bmp[bmp.size() - 1] = 1;                    /* end of bitmap: every pixel colour 0 */
    std::string path = dir.put("big.bmp", bmp);
    bigReads = 0;
    file_readHook = count_big;
    int first = tex_loadShared(path.c_str(), 0);
    for (int use = 1; use < 6; use++)
        EXPECT_EQ(tex_loadShared(path.c_str(), 0), first);
    file_readHook = nullptr;
    EXPECT_EQ(bigReads, 1);
    EXPECT_EQ(tex_array[first]->width, 8192);
    const unsigned char *pixel = tex_array[first]->data + (size_t)8191 * 8192 * 3;
    EXPECT_EQ(pixel[0] + 0, 50); /* B,G,R palette entry as R,G,B */
    EXPECT_EQ(pixel[2] + 0, 200);
    cache_clear();
}

TEST_F(TextureTest, PropertiesDecideFilterWrapAndLevels) {
    struct {
        int bits;
        GLenum filter, wrap, envMode;
        int level1Width; /* 0: one level only */
    } cases[] = {
        {0, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT, GL_REPLACE, 4},
        {TEX_LINEAR | TEX_CLAMP, GL_LINEAR, GL_CLAMP, GL_REPLACE, 0},
        {TEX_LINEAR | TEX_CLAMP | TEX_MODULATE, GL_LINEAR, GL_CLAMP, GL_MODULATE, 0},
        {TEX_CLAMP | 0x30, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP, GL_REPLACE, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "properties " << c.bits);
        int index = filled(8, 4, GL_RGB, 3, {10, 20, 30});
        tex_properties(index, c.bits);
        const Texture *texture = tex_array[index];
        EXPECT_EQ(texture->properties, c.bits);
        EXPECT_EQ(texture->target, (GLenum)GL_TEXTURE_2D);
        EXPECT_EQ(texture->filter, c.filter);
        EXPECT_EQ(texture->wrap, c.wrap);
        EXPECT_EQ(texture->envMode, c.envMode);

        tex_upload(index);
        ASSERT_NE(texture->id, TEX_NOT_UPLOADED);
        EXPECT_EQ(tex_current, texture->id);
        EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), (GLint)texture->id);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), (GLint)c.filter);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), (GLint)c.wrap);
        EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), (GLint)c.wrap);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(level_param(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), c.level1Width);
        if (c.level1Width) { /* the whole chain, down to 1 x 1 */
            EXPECT_EQ(level_param(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
            EXPECT_EQ(level_param(GL_TEXTURE_2D, 3, GL_TEXTURE_HEIGHT), 1);
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(TextureTest, SecondUploadDoesNothing) {
    int index = filled(2, 2, GL_RGB, 3, {200, 100, 50});
    tex_properties(index, TEX_LINEAR);
    tex_upload(index);
    GLuint id = tex_array[index]->id;
    ASSERT_NE(id, TEX_NOT_UPLOADED);

    glBindTexture(GL_TEXTURE_2D, 0);
    tex_array[index]->data[0] = 0;
    tex_upload(index);
    EXPECT_EQ(tex_array[index]->id, id);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0); /* no bind, no new name */
    Bytes pixels = texels(index);
    EXPECT_EQ(pixels[0], 200); /* the pixels were not sent again */
}

/* Filter and wrap go to OpenGL at upload; later properties reach only bind. */
TEST_F(TextureTest, PropertiesAfterUploadChangeOnlyTheBind) {
    int index = filled(2, 2, GL_RGB, 3, {1, 2, 3});
    tex_properties(index, TEX_LINEAR | TEX_CLAMP);
    tex_upload(index);
    tex_properties(index, TEX_MODULATE);
    tex_reset_bind();
    tex_bind(index);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(tex_param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(gl_env_mode(), GL_MODULATE);
}

TEST_F(TextureTest, OneDimensionalTextureSamples) {
    Bytes ramp = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    int index = filled(4, 1, GL_RGB, 3, ramp);
    tex_properties(index, TEX_1D);
    const Texture *texture = tex_array[index];
    EXPECT_EQ(texture->target, (GLenum)GL_TEXTURE_1D);
    tex_upload(index);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(texture->filter, (GLenum)GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_1D), (GLint)texture->id);
    EXPECT_EQ(tex_param(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(level_param(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 4);

    /* Without a complete texture OpenGL would draw the current colour. */
    glColor3f(0.5f, 0.5f, 0.5f);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_1D);
    tex_bind(index);
    Bytes row = draw_and_read_row(GLTEST_HEIGHT / 2);
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
    for (int texel = 0; texel < 4; texel++) {
        int x = GLTEST_WIDTH / 8 + texel * GLTEST_WIDTH / 4;
        const unsigned char *want = &ramp[texel * 3];
        EXPECT_TRUE(near_rgb(&row[x * 4], {want[0], want[1], want[2], 255}, 4))
            << "texel " << texel;
    }
}

TEST_F(TextureTest, EnvModeDecidesHowTheColourApplies) {
    struct {
        int bits;
        Rgb want;
    } cases[] = {
        {TEX_LINEAR | TEX_CLAMP, {255, 255, 255, 255}},
        {TEX_LINEAR | TEX_CLAMP | TEX_MODULATE, {255, 128, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "properties " << c.bits);
        int index = filled(2, 2, GL_RGB, 3, {255});
        tex_properties(index, c.bits);
        tex_upload(index);
        glColor3f(1.0f, 0.5f, 0.0f);
        tex_bind(index);
        Bytes row = draw_and_read_row(GLTEST_HEIGHT / 2);
        EXPECT_TRUE(near_rgb(&row[(GLTEST_WIDTH / 2) * 4], c.want, 2));
    }
}

TEST_F(TextureTest, CleanZeroesEveryPixel) {
    int index = filled(3, 2, GL_RGB, 3, {9, 8, 7});
    tex_clean(index);
    const unsigned char *data = tex_array[index]->data;
    EXPECT_EQ(Bytes(data, data + 18), Bytes(18, 0));

    /* A decoded image has padded rows: the whole picture still goes black. */
    int file = tex_load(image_path("pal8.bmp").c_str());
    tex_clean(file);
    tex_properties(file, TEX_LINEAR);
    tex_upload(file);
    Bytes pixels = texels(file);
    for (size_t p = 0; p < pixels.size(); p += 4)
        EXPECT_TRUE(near_rgb(&pixels[p], {0, 0, 0, 255}, 0)) << "pixel " << p / 4;

    tex_clean(file); /* uploaded: no pixels left to clean */
}

TEST_F(TextureTest, FreeReleasesTheRecordAndTheSlotIsTakenAgain) {
    int buffer = tex_new(4, 4, GL_RGB, 3);
    int file = tex_load(image_path("rgb24.bmp").c_str());
    int count = tex_number;
    tex_free(buffer);
    tex_free(file);
    EXPECT_EQ(tex_number, count);
    EXPECT_EQ(tex_array[buffer], nullptr);
    EXPECT_EQ(tex_array[file], nullptr);
    tex_free(buffer); /* twice, or out of range: nothing to release */
    tex_free(-1);
    tex_free(TEX_MAX);
    EXPECT_EQ(tex_init(), std::min(buffer, file)); /* the first free slot */
    EXPECT_EQ(tex_init(), std::max(buffer, file));
    EXPECT_EQ(tex_number, count);
}

/* ---------------------------------------------------------------------------
 * Bind cache
 * ------------------------------------------------------------------------- */

TEST_F(TextureTest, BindCacheSkipsRepeatedCalls) {
    int replace = filled(2, 2, GL_RGB, 3, {1});
    int modulate = filled(2, 2, GL_RGB, 3, {2});
    int other = filled(2, 2, GL_RGB, 3, {3});
    tex_properties(modulate, TEX_MODULATE);
    for (int index : {replace, modulate, other})
        tex_upload(index);
    GLint replaceId = (GLint)tex_array[replace]->id;
    GLint modulateId = (GLint)tex_array[modulate]->id;
    GLint otherId = (GLint)tex_array[other]->id;

    tex_reset_bind();
    EXPECT_EQ(tex_current, TEX_NOT_UPLOADED);
    EXPECT_EQ(env_mode, -1);
    tex_bind(replace);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), replaceId);
    EXPECT_EQ(gl_env_mode(), GL_REPLACE);

    /* Change both behind the cache's back: a cached bind must leave them. */
    glBindTexture(GL_TEXTURE_2D, (GLuint)otherId);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    tex_bind(replace);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), otherId);
    EXPECT_EQ(gl_env_mode(), GL_DECAL);

    tex_reset_bind();
    tex_bind(replace);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), replaceId);
    EXPECT_EQ(gl_env_mode(), GL_REPLACE);

    /* Another texture with another mode issues both calls, and so does the
     * first one again. */
    tex_bind(modulate);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), modulateId);
    EXPECT_EQ(gl_env_mode(), GL_MODULATE);
    tex_bind(replace);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), replaceId);
    EXPECT_EQ(gl_env_mode(), GL_REPLACE);

    /* Same mode, other texture: only the bind. */
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    tex_bind(other);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), otherId);
    EXPECT_EQ(gl_env_mode(), GL_DECAL);
}

/* Upload binds the new name, so the first bind after it is already cached. */
TEST_F(TextureTest, UploadPrimesTheBindCache) {
    int index = filled(2, 2, GL_RGB, 3, {4});
    tex_upload(index);
    glBindTexture(GL_TEXTURE_2D, 0);
    tex_bind(index);
    EXPECT_EQ(get_integer(GL_TEXTURE_BINDING_2D), 0);
}

/* ---------------------------------------------------------------------------
 * Palettes
 * ------------------------------------------------------------------------- */

TEST(TexturePalette, LoadsRawPaletteFiles) {
    ScratchDir dir;
    Bytes full(768), part = {1, 2, 3, 4, 5};
    for (size_t i = 0; i < full.size(); i++)
        full[i] = (unsigned char)(i * 5);

    unsigned char palette[768];
    memset(palette, 0xEE, sizeof palette);
    load_palette(dir.put("full.pal", full).c_str(), palette);
    EXPECT_EQ(Bytes(palette, palette + 768), full);

    /* A short file replaces only what it holds. */
    memset(palette, 0xEE, sizeof palette);
    load_palette(dir.put("part.pal", part).c_str(), palette);
    EXPECT_EQ(Bytes(palette, palette + 5), part);
    EXPECT_EQ(Bytes(palette + 5, palette + 768), Bytes(763, 0xEE));

    std::string missing = dir.path + "/missing.pal";
    EXPECT_EQ(fatal_message([&] { load_palette(missing.c_str(), palette); }),
              "Error opening " + missing);
}

TEST(TexturePalette, ScalesPalettedImagesByNearestSample) {
    /* Palette entry i is (i, 100 + i, 200 - i); source byte = row * 16 + column. */
    unsigned char palette[768];
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = (unsigned char)i;
        palette[3 * i + 1] = (unsigned char)(100 + i);
        palette[3 * i + 2] = (unsigned char)(200 - i);
    }
    unsigned char source[64];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++)
            source[y * 16 + x] = (unsigned char)(y * 16 + x);

    struct {
        int sourceWidth, sourceHeight, destWidth, destHeight;
        std::vector<int> columns, rows; /* the source column and row of each */
    } cases[] = {
        {4, 4, 8, 2, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 2}},
        {4, 4, 2, 4, {1, 3}, {0, 1, 2, 3}},
        {3, 3, 4, 2, {0, 1, 1, 2}, {0, 1}},
        {16, 1, 3, 3, {2, 7, 13}, {0, 0, 0}}, /* 0x7FFFF stays in column 7 */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << "x" << c.sourceHeight << " to "
                                        << c.destWidth << "x" << c.destHeight);
        /* Pack the source rows at the case's width. */
        Bytes packed;
        for (int y = 0; y < c.sourceHeight; y++)
            for (int x = 0; x < c.sourceWidth; x++)
                packed.push_back(source[y * 16 + x]);
        Bytes dest((size_t)c.destWidth * c.destHeight * 3 + 3, 0xEE);
        scale_texture8_to_24(packed.data(), c.sourceWidth, c.sourceHeight, c.destWidth,
                             c.destHeight, dest.data(), palette);
        for (int y = 0; y < c.destHeight; y++) {
            for (int x = 0; x < c.destWidth; x++) {
                int index = c.rows[y] * 16 + c.columns[x];
                const unsigned char *got = &dest[(size_t)(y * c.destWidth + x) * 3];
                EXPECT_EQ(Bytes(got, got + 3), Bytes(palette + 3 * index, palette + 3 * index + 3))
                    << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(Bytes(dest.end() - 3, dest.end()), Bytes(3, 0xEE)); /* nothing past the end */
    }

    /* Empty sizes write nothing (a zero width would divide by zero). */
    unsigned char dest[12];
    memset(dest, 0xEE, sizeof dest);
    for (auto sizes : std::vector<std::vector<int>>{{4, 4, 2, 0}, {4, 4, 0, 2}, {0, 4, 2, 2}}) {
        scale_texture8_to_24(source, sizes[0], sizes[1], sizes[2], sizes[3], dest, palette);
        EXPECT_EQ(Bytes(dest, dest + 12), Bytes(12, 0xEE));
    }
}

/* ---------------------------------------------------------------------------
 * Table limit: the table is global to the test program, so it is filled in a
 * child process of its own.
 * ------------------------------------------------------------------------- */

void fill_table_then(void (*take)(void)) {
    while (tex_number < TEX_MAX - 1)
        tex_init();
    if (tex_init() != TEX_MAX - 1) /* the 1024th texture is accepted */
        exit(3);
    take();
}

TEST(TextureTableDeathTest, TheTexturePastTheLimitStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fill_table_then([] { tex_init(); }), ::testing::ExitedWithCode(255),
                "^Too many textures \\(limited to 1024\\)$");
    /* The slot is checked before the file is even looked at. */
    EXPECT_EXIT(fill_table_then([] { tex_load("missing.tga"); }), ::testing::ExitedWithCode(255),
                "^Too many textures \\(limited to 1024\\)$");
}

} // namespace

}  // namespace texture_test
