/*
 * freecam_e2e_test.cpp - the free camera in the real program: keys typed into its
 * window with xdotool, the printed camera lines read from standard output.
 */
#include "support/pattern.h"
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace freecam_e2e_test {

namespace {

/* A window that holds the mouse's rest position (320, 240), a camera section
 * (without spline unless `lines` adds some) and nothing else for 30 seconds. */
std::string camera_demo(const DemoDir &dir, int debug, const std::string &lines = "") {
    return e2e_titleLine() +
           "gl_fullscreen 0\ngl_width 640\ngl_height 480\ngl_rttWidth 256\ngl_rttHeight 128\n"
           "sound 0\ndebug " +
           std::to_string(debug) + "\n" + e2e_loadingSection(dir, 0, 30) +
           "[genCamera]\nstart 0\nend 30\nlayer 1\n" + lines;
}

/* Runs shell `actions` in which `send ACTION ARGS` sends an xdotool key
 * action to the demo's window. The second of wait lets loading end. */
void drive(const std::string &actions) {
    unsigned long window = e2e_findWindow(e2e_windowTitle());
    ASSERT_NE(window, 0u) << "no window " << e2e_windowTitle();
    std::string command = "set -e; w=" + std::to_string(window) +
                          "; send() { a=$1; shift; xdotool $a --window $w \"$@\"; }; sleep 1; " +
                          actions;
    ASSERT_EQ(system(command.c_str()), 0);
}

/* Holds a key for a few frames: a press and a release handled before the same
 * frame would leave nothing in the key table for the free camera to see.
 * Sent events carry no time, so SDL takes a release followed by a press of
 * the same key, when both wait in its queue, for auto-repeat and drops both:
 * two presses of one key need another key between them. */
std::string press(const std::string &keys, const char *seconds = "0.2") {
    return "send keydown " + keys + "; sleep " + seconds + "; send keyup " + keys + "; sleep 0.2; ";
}

/* Escape ends the demo on its press, so only the press is sent: the window
 * may be gone before a release could follow. */
std::string quit() {
    return "send keydown Escape; ";
}

/* Plays camera_demo(debug, lines) with `cam.spl` beside it while `actions`
 * type into its window. */
DemoRun run_driven(int debug, const std::string &lines, const std::string &actions) {
    DemoDir dir;
    dir.write("cam.spl", "0 0 10  0 0 0  0 0 0  60 0.1 500\n");
    dir.write("s.txt", camera_demo(dir, debug, lines));
    return dir.runDriven("s.txt", [&](pid_t) { drive(actions); });
}

/* The default camera: eye (0, 0, 5), target (0, 0, -100), fov 90, planes
 * 0.1 and 1000, not turned: the pointer starts at its rest position. */
const std::string defaultLine = "0\\.000000 0\\.000000 5\\.000000 -?0\\.000000 "
                                "-?0\\.000000 0\\.000000 0\\.000000 0\\.000000 "
                                "-100\\.000000 90\\.000000 0\\.100000 1000\\.000000\n";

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

/* One test for every debug-mode run: each such demo puts the X server's one
 * pointer back in its own window every frame, so two side by side would turn
 * each other's cameras. */
TEST(FreeCamera, DebugModeFliesAndPrints) {
    {
        SCOPED_TRACE("space bar pressed twice, a between");
        DemoRun run = run_driven(1, "", press("space") + press("a") + press("space") + quit());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(pattern_matches(run.out, defaultLine + defaultLine)) << run.out;
        /* the mouse rests between the presses: the same line twice */
        size_t half = run.out.size() / 2;
        EXPECT_EQ(run.out.substr(0, half), run.out.substr(half));
    }
    {
        SCOPED_TRACE("g and u held between two presses");
        DemoRun run = run_driven(
            1, "", press("space") + press("g u", "0.3") + "sleep 1; " + press("space") + quit());
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::vector<float>> lines = camera_lines(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        ASSERT_EQ(lines[0].size(), 12u);
        ASSERT_EQ(lines[1].size(), 12u);
        const std::vector<float> &before = lines[0], &after = lines[1];
        /* g pushed eye and target forwards together (the view looks roughly
         * down -z); u lowered the target's x besides */
        float eye[3], target[3];
        for (int i = 0; i < 3; i++) {
            eye[i] = after[i] - before[i];
            target[i] = after[6 + i] - before[6 + i];
        }
        EXPECT_LT(eye[2], 0.0f);
        EXPECT_NEAR(eye[1], target[1], 1e-4);
        EXPECT_NEAR(eye[2], target[2], 1e-4);
        EXPECT_LT(target[0], eye[0] - 0.01f);
        for (int i : {3, 4, 5, 9, 10, 11})
            EXPECT_EQ(after[i], before[i]) << "value " << i;
    }
    /* only a section without its one spline hands its camera over */
    {
        SCOPED_TRACE("one spline");
        DemoRun run = run_driven(1, "spline cam.spl\n", press("space") + quit());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
    }
    {
        SCOPED_TRACE("two splines");
        DemoRun run = run_driven(1, "spline cam.spl\nspline cam.spl\n", press("space") + quit());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(pattern_matches(run.out, defaultLine)) << run.out;
    }
}

TEST(FreeCamera, OutsideDebugModeNothingIsPrinted) {
    DemoRun run = run_driven(0, "", press("space") + quit());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

} // namespace

}  // namespace freecam_e2e_test
