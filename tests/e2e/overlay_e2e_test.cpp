/*
 * overlay_e2e_test.cpp - the overlays on the real program's screen: the window is
 * read back from the X server before and after the overlay key, over a scene
 * that stays black.
 */
#include "support/run_demo.h"
#include "support/xkeys.h"

#include <gtest/gtest.h>
/* After gtest, whose names Xlib's macros (None, Bool) would replace. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace overlay_e2e_test {

namespace {

/* The window of e2e_windowed: 320 x 240 with a 16:9 picture of 320 x 180
 * from row 30, over which the 320 x 240 text projection is stretched, so a
 * text line is 12 rows high. */
const int windowWidth = 320, windowHeight = 240;
const int pictureTop = 30, lineHeight = 12;

/* A black scene that runs long enough: a fader that lays a transparent
 * colour, and a loading section past the played range, which ends at 30 s. */
std::string black_demo(const DemoDir &dir, const std::string &extra = "") {
    return e2e_titleLine() + e2e_windowed() + "demo_end 30\n" + extra +
           e2e_loadingSection(dir, 30, 31) +
           "[efxFader]\nstart 0\nend 30\nlayer 9\nparam 0 0 0 0 0 0 0 0\n";
}

int xErrors;
int count_x_error(Display *, XErrorEvent *) {
    xErrors++;
    return 0;
}

/* The brightest channel of every pixel of the window, rows from the top;
 * empty when the window cannot be read. */
struct Screen {
    std::vector<int> level;
    int at(int x, int y) const {
        return level[(size_t)y * windowWidth + x];
    }
    /* Lit pixels inside [x0, x1) x [y0, y1), or outside it. */
    int litIn(int x0, int y0, int x1, int y1, bool inside = true) const {
        int lit = 0;
        for (int y = 0; y < windowHeight; y++)
            for (int x = 0; x < windowWidth; x++) {
                bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                lit += in == inside && at(x, y) > 40;
            }
        return lit;
    }
};

Screen grab(Window window) {
    Screen screen;
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return screen;
    XErrorHandler previous = XSetErrorHandler(count_x_error);
    xErrors = 0;
    XImage *image = XGetImage(display, window, 0, 0, windowWidth, windowHeight, AllPlanes, ZPixmap);
    XSync(display, False);
    if (image && !xErrors) {
        screen.level.resize((size_t)windowWidth * windowHeight);
        for (int y = 0; y < windowHeight; y++)
            for (int x = 0; x < windowWidth; x++) {
                unsigned long pixel = XGetPixel(image, x, y);
                int r = (int)((pixel & image->red_mask) * 255 / image->red_mask);
                int g = (int)((pixel & image->green_mask) * 255 / image->green_mask);
                int b = (int)((pixel & image->blue_mask) * 255 / image->blue_mask);
                screen.level[(size_t)y * windowWidth + x] = std::max(r, std::max(g, b));
            }
    }
    if (image)
        XDestroyImage(image);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return screen;
}

/* Reads the window until `shows` holds for what it shows, for at most 60 s;
 * the last reading either way. A window not drawn yet reads black, so each
 * test waits for the picture it is about, not merely for a dark one. */
template <typename Shows> Screen grab_until(Window window, Shows shows) {
    Screen screen;
    for (int tries = 0; tries < 300; tries++) {
        screen = grab(window);
        if (!screen.level.empty() && shows(screen))
            break;
        usleep(200000);
    }
    return screen;
}

/* The timing overlay's lines: text from the left edge on each line of
 * `lines` but `blank`, and nothing lit elsewhere in the picture's top part. */
bool shows_lines(const Screen &screen, int lines, int blank) {
    for (int line = 0; line < lines; line++) {
        int top = pictureTop + line * lineHeight;
        if (line == blank ? screen.litIn(0, top, windowWidth, top + lineHeight) != 0
                          : screen.litIn(0, top, 64, top + lineHeight) <= 20)
            return false;
    }
    return screen.litIn(0, pictureTop, windowWidth, pictureTop + lines * lineHeight, false) == 0;
}

/* The frame-rate overlay over the black timeline: "fps" and a number on the
 * picture's first line, nothing lit elsewhere (the loading screen, which
 * the key may reach first, lights it all). */
bool shows_fps(const Screen &screen) {
    int top = pictureTop, bottom = pictureTop + lineHeight;
    return screen.litIn(0, top, 48, bottom) > 20 && screen.litIn(64, top, 80, bottom) > 3 &&
           screen.litIn(0, top, 9 * 16, bottom, false) == 0;
}

/* Finds the demo's window and moves it where no other test's window lies
 * (they all open at the top-left corner), so that nothing covers it when it
 * is read. 0 when none comes up. */
Window find_window(int place) {
    Window window = (Window)e2e_findWindow(e2e_windowTitle());
    if (window != 0) {
        std::string move = "xdotool windowmove " + std::to_string(window) + " " +
                           std::to_string(500 + 340 * (place % 2)) + " " +
                           std::to_string(600 - 340 * (place / 2));
        EXPECT_EQ(system(move.c_str()), 0);
    }
    return window;
}

void key(Window window, const char *name) {
    std::string command = "xdotool key --window " + std::to_string(window) + " " + name;
    EXPECT_EQ(system(command.c_str()), 0);
}

/* Escape ends the program, whose window may be gone before xdotool sends the
 * key's release, so xdotool's own status says nothing; the run's does. */
void escape(Window window) {
    std::string command = "xdotool key --window " + std::to_string(window) + " Escape 2>/dev/null";
    int ignored = system(command.c_str());
    (void)ignored;
}

TEST(Overlay, KeyFShowsTheFrameRateInTheTopLeftCornerOnly) {
    DemoDir dir;
    dir.write("s.txt", black_demo(dir));
    Screen before, after;
    DemoRun run = dir.runDriven("s.txt", [&](pid_t) {
        Window window = find_window(0);
        if (!window)
            return;
        /* dark: the loading screen is gone, or not drawn yet */
        before = grab_until(window, [](const Screen &screen) {
            return screen.litIn(0, 0, windowWidth, windowHeight) == 0;
        });
        key(window, "f");
        after = grab_until(window, shows_fps);
        escape(window);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(before.level.empty());
    ASSERT_FALSE(after.level.empty());

    EXPECT_EQ(before.litIn(0, 0, windowWidth, windowHeight), 0);
    /* "fps" and a number of up to five digits, on the picture's first line. */
    int top = pictureTop, bottom = pictureTop + lineHeight;
    EXPECT_GT(after.litIn(0, top, 48, bottom), 20) << "no glyph of \"fps\"";
    EXPECT_GT(after.litIn(64, top, 80, bottom), 3) << "no digit";
    EXPECT_EQ(after.litIn(0, top, 9 * 16, bottom, false), 0);
}

TEST(Overlay, TimingOverlayShowsThreeLinesWithoutACamera) {
    DemoDir dir;
    dir.write("s.txt", black_demo(dir, "timing 1\n"));
    Screen screen;
    DemoRun run = dir.runDriven("s.txt", [&](pid_t) {
        Window window = find_window(1);
        if (!window)
            return;
        screen = grab_until(window, [](const Screen &shown) { return shows_lines(shown, 3, -1); });
        escape(window);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(screen.level.empty());

    for (int line = 0; line < 3; line++) {
        int top = pictureTop + line * lineHeight;
        EXPECT_GT(screen.litIn(0, top, 64, top + lineHeight), 20) << "line " << line;
    }
    EXPECT_EQ(screen.litIn(0, pictureTop, windowWidth, pictureTop + 3 * lineHeight, false), 0);
}

TEST(Overlay, TimingOverlayShowsTheCameraBlockWhileACameraSectionRuns) {
    DemoDir dir;
    dir.write("s.txt", black_demo(dir, "timing 1\n") + "[genCamera]\nstart 0\nend 30\nlayer 1\n");
    Screen screen;
    DemoRun run = dir.runDriven("s.txt", [&](pid_t) {
        Window window = find_window(2);
        if (!window)
            return;
        screen = grab_until(window, [](const Screen &shown) { return shows_lines(shown, 8, 3); });
        escape(window);
    });
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(screen.level.empty());

    /* fps, frame, sound, an empty line, then "camera position" and three
     * lines of location and target */
    for (int line = 0; line < 8; line++) {
        int top = pictureTop + line * lineHeight;
        if (line == 3)
            EXPECT_EQ(screen.litIn(0, top, windowWidth, top + lineHeight), 0) << "line 3";
        else
            EXPECT_GT(screen.litIn(0, top, 64, top + lineHeight), 20) << "line " << line;
    }
    EXPECT_EQ(screen.litIn(0, pictureTop, windowWidth, pictureTop + 8 * lineHeight, false), 0);
}

} // namespace

}  // namespace overlay_e2e_test
