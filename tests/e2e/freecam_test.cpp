/*
 * freecam_test.cpp - the free camera in the real program: keys typed into its
 * window with xdotool, the printed camera line read from standard output.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

/* A window title of its own: tests run side by side on one X server. */
std::string window_title(void) {
    return "FreecamUnderTest" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

/* A window that holds the mouse's rest position (320, 240), a camera section
 * (without spline unless `lines` adds some) and nothing else for 30 seconds. */
std::string camera_demo(const DemoDir &dir, int debug, const std::string &lines = "") {
    return "demo_name " + window_title() +
           "\ngl_fullscreen 0\ngl_width 640\ngl_height 480\ngl_rttWidth 256\ngl_rttHeight 128\n"
           "sound 0\ndebug " +
           std::to_string(debug) + "\n" + e2e_loadingSection(dir, 0, 30) +
           "[genCamera]\nstart 0\nend 30\nlayer 1\n" + lines;
}

/* Runs shell `actions` in which `send ACTION ARGS` sends an xdotool key
 * action to the demo's window. The window is looked up for every action: SDL
 * replaces the first window it opens, so an early lookup can find one that is
 * gone by the time the key is sent. */
void drive(const std::string &actions) {
    std::string command =
        "set -e; send() { a=$1; shift; w=$(timeout 20 xdotool search --sync --name '^" +
        window_title() + "$' | tail -1); xdotool $a --window $w \"$@\"; }; " + "sleep 1; " +
        actions;
    ASSERT_EQ(system(command.c_str()), 0);
}

/* Holds a key for a few frames: a press and a release handled before the same
 * frame would leave nothing in the key table for the free camera to see. */
std::string press(const std::string &keys, const char *seconds = "0.2") {
    return "send keydown " + keys + "; sleep " + seconds + "; send keyup " + keys + "; sleep 0.2; ";
}

/* Escape ends the demo on its press; the window is gone afterwards. */
std::string quit() {
    return "send key Escape; ";
}

/* The default camera: eye (0, 0, 5), target (0, 0, -100), fov 90, planes
 * 0.1 and 1000. The angles are left open: the first frame turns the camera
 * by wherever the pointer was before the window opened. */
const std::string defaultLine = "0\\.000000 0\\.000000 5\\.000000 -?[0-9]+\\.[0-9]{6} "
                                "-?[0-9]+\\.[0-9]{6} 0\\.000000 0\\.000000 0\\.000000 "
                                "-100\\.000000 90\\.000000 0\\.100000 1000\\.000000\n";

TEST(FreeCamera, SpaceBarPrintsTheCameraLineOncePerPress) {
    DemoDir dir;
    dir.write("s.txt", camera_demo(dir, 1));
    DemoRun run =
        dir.runDriven("s.txt", [](pid_t) { drive(press("space") + press("space") + quit()); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::regex_match(run.out, std::regex(defaultLine + defaultLine))) << run.out;
    /* the mouse rests between the presses: the same line twice */
    size_t half = run.out.size() / 2;
    EXPECT_EQ(run.out.substr(0, half), run.out.substr(half));
}

/* Reads the twelve numbers of each printed line. */
std::vector<std::vector<float>> camera_lines(const std::string &out) {
    std::vector<std::vector<float>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream numbers(line);
        std::vector<float> values;
        float v;
        while (numbers >> v)
            values.push_back(v);
        lines.push_back(values);
    }
    return lines;
}

TEST(FreeCamera, HeldKeysFlyTheCameraAndNudgeTheTarget) {
    DemoDir dir;
    dir.write("s.txt", camera_demo(dir, 1));
    DemoRun run = dir.runDriven("s.txt", [](pid_t) {
        drive(press("space") + press("g u", "0.3") + "sleep 1; " + press("space") + quit());
    });
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<float>> lines = camera_lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    ASSERT_EQ(lines[0].size(), 12u);
    ASSERT_EQ(lines[1].size(), 12u);
    const std::vector<float> &before = lines[0], &after = lines[1];
    /* g pushed eye and target forwards together (the view looks roughly
     * down -z); u lowered the target's x besides, 5 units a second */
    float eye[3], target[3];
    for (int i = 0; i < 3; i++) {
        eye[i] = after[i] - before[i];
        target[i] = after[6 + i] - before[6 + i];
    }
    EXPECT_LT(eye[2], 0.0f);
    EXPECT_NEAR(eye[1], target[1], 1e-4);
    EXPECT_NEAR(eye[2], target[2], 1e-4);
    EXPECT_LT(target[0], eye[0] - 0.01f);
    EXPECT_GT(target[0], eye[0] - 5.0f);
    for (int i : {3, 4, 5, 9, 10, 11})
        EXPECT_EQ(after[i], before[i]) << "value " << i;
}

TEST(FreeCamera, OutsideDebugModeNothingIsPrinted) {
    DemoDir dir;
    dir.write("s.txt", camera_demo(dir, 0));
    DemoRun run = dir.runDriven("s.txt", [](pid_t) { drive(press("space") + quit()); });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

/* Only a section with no single spline hands its camera to the free camera. */
TEST(FreeCamera, OnlyASectionWithoutItsOneSplineIsFlown) {
    struct Case {
        const char *name;
        const char *splines;
        bool prints;
    } cases[] = {
        {"one spline", "spline cam.spl\n", false},
        {"two splines", "spline cam.spl\nspline cam.spl\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoDir dir;
        dir.write("cam.spl", "0 0 10  0 0 0  0 0 0  60 0.1 500\n");
        dir.write("s.txt", camera_demo(dir, 1, c.splines));
        DemoRun run = dir.runDriven("s.txt", [](pid_t) { drive(press("space") + quit()); });
        EXPECT_EQ(run.status, 0) << run.err;
        if (c.prints)
            EXPECT_TRUE(std::regex_match(run.out, std::regex(defaultLine))) << run.out;
        else
            EXPECT_EQ(run.out, "");
    }
}

} // namespace
