/*
 * export_test.cpp - the export's frame count, picture size and scratch name.
 */
#include "output/export.h"

#include <gtest/gtest.h>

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

TEST(Export, ScratchNameKeepsTheFolderAndTheExtension) {
    struct Case {
        const char *path, *part;
    } cases[] = {
        {"build/demo.mp4", "build/demo.export-42.mp4"},
        {"demo.mkv", "demo.export-42.mkv"},
        {"out", "out.export-42"},
        {"dir.d/out", "dir.d/out.export-42"},
        {".hidden", ".hidden.export-42"},
        {"/tmp/a.b/c.webm", "/tmp/a.b/c.export-42.webm"},
    };
    for (const Case &c : cases) {
        char part[256];
        export_partName(c.path, 42, part, sizeof part);
        EXPECT_STREQ(part, c.part);
    }
}

}  // namespace export_test
