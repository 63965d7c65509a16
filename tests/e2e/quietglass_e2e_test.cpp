/*
 * quietglass_e2e_test.cpp - the quietglass scene in whole runs of the program,
 * with the scene's own files from data/quietglass: recorded frames decoded
 * with SDL_image, one scene for two sections and the same picture on every
 * run. The messages that refuse a section without a camera spline are
 * checked in process (tests/gl/quietglass_test.cpp).
 */
#include "support/pixels.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace quietglass_e2e_test {

namespace {

/* A working folder with the scene's files and a camera at (0, 0, 2)
 * looking at the centre. */
void prepare(const DemoDir &dir) {
    ASSERT_EQ(symlink(DATA_DIR "/quietglass", dir.file("data/quietglass").c_str()), 0);
    dir.write("at_z2.spl", "0 0 2 0 0 0 0 0 0\n");
}

std::string script(const DemoDir &dir, const std::string &sections) {
    return e2e_windowed() + e2e_recording(dir, 10) + e2e_loadingSection(dir, 0, 0.05f) + sections;
}

std::string section(float start, float end) {
    char block[160];
    snprintf(block, sizeof block, "[quietglass]\nstart %g\nend %g\nlayer 1\nspline at_z2.spl %g\n",
             start, end, end - start);
    return block;
}

} // namespace

TEST(Quietglass, TwoSectionsShowOneSceneThatFollowsTheDemoTimeTheSameOnEveryRun) {
    DemoDir one, two;
    prepare(one);
    prepare(two);
    one.write("s.txt", script(one, section(0, 1)));
    two.write("s.txt", script(two, section(0, 0.45f) + section(0.45f, 1)));
    DemoRun first = one.run("s.txt");
    DemoRun second = two.run("s.txt");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;

    for (int number : {3, 7}) {
        SCOPED_TRACE(::testing::Message() << "frame " << number);
        Image a = one.frame(number), b = two.frame(number);
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        /* The second section starts at 0.45 with its own local time; the
         * scene, its clusters and their colours follow the demo's. */
        for (size_t i = 0; i < a.pixels.size(); i++)
            ASSERT_TRUE(near_colour(a.pixels[i], b.pixels[i], 0)) << "pixel " << i;

        /* Glass lit by the centre's glow in the middle, a violet night sky
         * at the corner. */
        Rgb middle = a.at(a.width / 2, a.height / 2);
        EXPECT_GT(middle.r + middle.g + middle.b, 450);
        Rgb corner = a.at(3, 3);
        EXPECT_GT(corner.b, corner.g);
        EXPECT_GT(corner.b, 20);
        EXPECT_LT(corner.r + corner.g + corner.b, 400);
    }
    /* The scene moves on: the frames differ. */
    int changed = 0;
    Image a = one.frame(3), b = one.frame(7);
    for (size_t i = 0; i < a.pixels.size(); i++)
        changed += !near_colour(a.pixels[i], b.pixels[i], 8);
    EXPECT_GT(changed, (int)a.pixels.size() / 20);
}

}  // namespace quietglass_e2e_test
