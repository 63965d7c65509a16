/*
 * camera_section_e2e_test.cpp - camera sections in the real program: the
 * scripts it plays. The inputs it refuses at load are checked in process
 * (tests/gl/camera_section_test.cpp).
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace camera_section_e2e_test {

namespace {

const char *cameraKey = "0 0 10  0 0 0  0 0 0  60 0.1 500\n";

std::string script(const DemoDir &dir, const std::string &cameraLines) {
    return e2e_windowed() + e2e_loadingSection(dir, 0, 0.2f) +
           "[genCamera]\nstart 0\nend 0.5\nlayer 1\n" + cameraLines;
}

TEST(CameraSectionRun, PlaysWithOrWithoutASpline) {
    struct Case {
        const char *name;
        const char *lines;
    } cases[] = {
        {"no spline", ""},
        {"one spline", "spline cam.spl 0.5\n"},
        {"two splines, one short", "spline cam.spl\nspline short.spl\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        dir.write("cam.spl", std::string(cameraKey) + "1 2 3  4 5 6  7 8 9  50 1 100\n");
        dir.write("short.spl", "1 2 3\n");
        dir.write("s.txt", script(dir, c.lines));
        DemoRun run = dir.run("s.txt");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
    }
}

} // namespace

}  // namespace camera_section_e2e_test
