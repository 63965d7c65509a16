/*
 * rendermesh_e2e_test.cpp - the mesh warp in whole runs of the program: recorded
 * frames of a patterned picture, decoded with SDL_image, with the warp over
 * it; a mode outside the nine fields gives the picture back in place, the
 * swirl turns it further every frame. The blending message, given at the
 * first render and not at load, is checked in process
 * (tests/gl/rendermesh_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace rendermesh_e2e_test {

namespace {

/* Writes a 24-bit TGA: four coloured quadrants crossed by white diagonals,
 * so that any turn or shift of the picture shows. */
void write_pattern(const std::string &path) {
    const int size = 8;
    const Rgb quadrant[4] = {{220, 40, 40}, {40, 200, 60}, {50, 70, 230}, {240, 230, 60}};
    std::vector<Rgb> pixels;
    /* from the bottom row up, as the file stores them */
    for (int y = size - 1; y >= 0; y--)
        for (int x = 0; x < size; x++) {
            bool white = (x + y) % 3 == 0;
            pixels.push_back(white ? Rgb{255, 255, 255}
                                   : quadrant[(x >= size / 2) + 2 * (y >= size / 2)]);
        }
    tga_write(path, size, size, pixels);
}

/* The loading section shows the pattern (fully loaded, its front image is
 * opaque) for the whole run; frame n is drawn at n / 10 seconds. */
DemoRun record(const DemoDir &dir, const std::string &effects) {
    tga_fill(dir.file("back.tga"), 4, 4, {64, 64, 64});
    write_pattern(dir.file("front.tga"));
    dir.write("s.txt", e2e_windowed() + e2e_recording(dir, 10) +
                           "[loading]\nstart 0\nend 0.95\nparam 1 1 1 1\n"
                           "string back.tga\nstring front.tga\n" +
                           effects);
    return dir.run("s.txt");
}

/* Share of the pixels more than `levels` away from the reference in some
 * channel. */
double changed(const Image &reference, const Image &image, int levels = 24) {
    if (reference.empty() || image.pixels.size() != reference.pixels.size())
        return -1;
    size_t count = 0;
    for (size_t i = 0; i < image.pixels.size(); i++) {
        const Rgb &a = reference.pixels[i], &b = image.pixels[i];
        count += abs(a.r - b.r) > levels || abs(a.g - b.g) > levels || abs(a.b - b.b) > levels;
    }
    return (double)count / (double)image.pixels.size();
}

} // namespace

TEST(MeshWarp, ModeOutsideTheFieldsGivesThePictureBackInPlace) {
    DemoDir dir;
    DemoRun run = record(dir, "[efxRenderMesh]\nstart 0.3\nend 0.6\nlayer 2\nparam 9 1 1 0 0\n"
                              "[efxRenderMesh]\nstart 0.6\nend 0.9\nlayer 2\nparam -1 1 1 1 0\n");
    ASSERT_EQ(run.status, 0) << run.err;
    Image reference = dir.frame(2);
    ASSERT_EQ(reference.width, 256);
    for (int number : {3, 4, 5, 6, 8}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Image image = dir.frame(number);
        ASSERT_EQ(image.pixels.size(), reference.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); i++)
            ASSERT_TRUE(near_colour(image.pixels[i], reference.pixels[i], 3)) << "pixel " << i;
    }
}

TEST(MeshWarp, SwirlTurnsThePictureFurtherEveryFrameAroundItsCentre) {
    DemoDir dir;
    /* Kept, not cleared: each frame swirls the last frame's result. */
    DemoRun run = record(dir, "[efxRenderMesh]\nstart 0.3\nend 0.9\nlayer 2\nparam 4 1 1 1 0\n");
    ASSERT_EQ(run.status, 0) << run.err;
    Image reference = dir.frame(2);
    double first = changed(reference, dir.frame(3));
    double later = changed(reference, dir.frame(5));
    double last = changed(reference, dir.frame(8));
    EXPECT_GT(first, 0.2);
    EXPECT_GT(later, first);
    EXPECT_GT(last, later);
    /* The centre turns least: its middle stays. */
    Image image = dir.frame(8);
    EXPECT_TRUE(near_colour(image.at(128, 64), reference.at(128, 64), 30));
}

}  // namespace rendermesh_e2e_test
