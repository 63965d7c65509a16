/*
 * export_test.cpp - the export's frame count, picture size, scratch folder
 * and the names it refuses.
 */
#include "output/export.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace export_test {

TEST(Export, FramesCoverThePlayedRangeAndNoFramePastIt) {
    struct Case {
        double start, end, fps;
        long long frames;
    } cases[] = {
        {0, 60, 25, 1500},                 /* the last frame shows 59.96 */
        {0, 0.5, 3, 2},                    /* 0 and 1/3; 2/3 lies past the end */
        {10, 12.5, 10, 25},                /* a late start counts from there */
        {0, 1, 30, 30},     {5, 5, 25, 0}, /* nothing to play */
        {5, 4, 25, 0},      {0, 1e6, 1000, 1000000000LL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(export_frameCount(c.start, c.end, c.fps), c.frames)
            << c.start << " to " << c.end << " at " << c.fps;
}

TEST(Export, PictureIsTheRenderAreaHeightAtTheShownAspect) {
    struct Case {
        int rttWidth, rttHeight;
        float aspect;
        int width, height;
    } cases[] = {
        {512, 512, 16.0f / 9.0f, 910, 512},
        {512, 512, 4.0f / 3.0f, 682, 512},
        {1024, 576, 16.0f / 9.0f, 1024, 576},
        {300, 301, 4.0f / 3.0f, 402, 302}, /* even sides for the encoder */
        {1, 1, 16.0f / 9.0f, 4, 2},
    };
    for (const Case &c : cases) {
        int width = 0, height = 0;
        export_pictureSize(c.rttWidth, c.rttHeight, c.aspect, &width, &height);
        EXPECT_EQ(width, c.width) << c.rttWidth << "x" << c.rttHeight;
        EXPECT_EQ(height, c.height) << c.rttWidth << "x" << c.rttHeight;
    }
}

TEST(Export, ScratchFolderLiesBesideTheFileAndKeepsTheExtension) {
    struct Case {
        const char *path, *folder, *file;
    } cases[] = {
        {"build/demo.mp4", "build/.demo.mp4.export-XXXXXX",
         "build/.demo.mp4.export-XXXXXX/video.mp4"},
        {"demo.mkv", "./.demo.mkv.export-XXXXXX", "./.demo.mkv.export-XXXXXX/video.mkv"},
        {"-x.mp4", "./.-x.mp4.export-XXXXXX", "./.-x.mp4.export-XXXXXX/video.mp4"},
        {"pipe:1.mkv", "./.pipe:1.mkv.export-XXXXXX", "./.pipe:1.mkv.export-XXXXXX/video.mkv"},
        {"out", "./.out.export-XXXXXX", "./.out.export-XXXXXX/video"},
        {"dir.d/out", "dir.d/.out.export-XXXXXX", "dir.d/.out.export-XXXXXX/video"},
        {".hidden", "./..hidden.export-XXXXXX", "./..hidden.export-XXXXXX/video"},
        {"/tmp/a.b/c.webm", "/tmp/a.b/.c.webm.export-XXXXXX",
         "/tmp/a.b/.c.webm.export-XXXXXX/video.webm"},
    };
    for (const Case &c : cases) {
        char folder[256], file[256];
        ASSERT_TRUE(export_scratchNames(c.path, folder, file, sizeof folder)) << c.path;
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(file, c.file);
    }
    /* a long name is cut in the folder's name, which must stay a file name */
    std::string longName(250, 'a');
    char folder[512], file[512];
    ASSERT_TRUE(export_scratchNames((longName + ".mp4").c_str(), folder, file, sizeof folder));
    EXPECT_LE(strlen(folder) - 2, 255u) << folder;
    EXPECT_FALSE(export_scratchNames("a.mp4", folder, file, 20)) << "too small a room";
}

TEST(Export, NamesWrittenAsASeriesOfFilesAreKnown) {
    struct Case {
        const char *path;
        bool series;
    } cases[] = {
        {"f%03d.png", true}, {"frame.PNG", true}, {"a/b.jpg", true},    {"x.tga", true},
        {"live.m3u8", true}, {"dash.mpd", true},  {"out.mp4", false},   {"take%03d.mkv", false},
        {"png", false},      {".png", false},     {"png.d/out", false}, {"out.gif", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(export_writesSeries(c.path), c.series) << c.path;
}

}  // namespace export_test
