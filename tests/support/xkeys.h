/*
 * xkeys.h - finds the demo's window on the X server and types keys into it
 * with xdotool, for end-to-end tests of the keyboard.
 */
#ifndef DEMO_TESTS_XKEYS_H
#define DEMO_TESTS_XKEYS_H

#include <string>

/* A window title of its own for the running test: tests run side by side on
 * one X server, and keys go to the window with this title only. */
std::string e2e_windowTitle(void);

/* The script line that gives the demo's window that title. */
std::string e2e_titleLine(void);

/* The demo's window, once it is the only visible one under `title` and still
 * there 0.3 s later (SDL replaces its first window when it sets up OpenGL,
 * and that one can be seen for a moment); 0 when none comes up in 30 s. */
unsigned long e2e_findWindow(const std::string &title);

/* Types `keys` (xdotool key names separated by blanks) one by one into the
 * window, 0.2 s apart. Escape is sent as a press only: the program may close
 * the window before a release could follow. A key typed twice in a row needs
 * another key between, or SDL may take the release and press, read together,
 * for auto-repeat and drop both. False when the window never came up. */
bool e2e_typeKeysInto(const std::string &title, const std::string &keys);

/* e2e_typeKeysInto the running test's window; a test failure when it never
 * came up. */
void e2e_typeKeys(const std::string &keys);

#endif
