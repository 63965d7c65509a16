/*
 * xkeys.cpp - window lookup and typing through xdotool.
 */
#include "support/xkeys.h"

#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

// The suite name, the process id and the test name, so each test in each process gets a title of
// its own.
std::string e2e_windowTitle(void) {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "UnderTest" + std::to_string(getpid()) + "_" +
           test->name();
}

std::string e2e_titleLine(void) {
    return "demo_name " + e2e_windowTitle() + "\n";
}

unsigned long e2e_findWindow(const std::string &title) {
    // ^ and $ make xdotool match the whole title only.
    std::string search = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    std::string last;
    for (int tries = 0; tries < 100; tries++) {
        std::string ids = e2e_commandOutput(search);
        // Exactly one id is a non-empty output whose only newline is its last character; it must
        // also match the previous try, 0.3 s earlier, before it is taken.
        bool one = !ids.empty() && ids.find('\n') == ids.size() - 1;
        if (one && ids == last)
            return strtoul(ids.c_str(), NULL, 10);
        last = ids;
        usleep(300000);
    }
    return 0;
}

bool e2e_typeKeysInto(const std::string &title, const std::string &keys) {
    unsigned long window = e2e_findWindow(title);
    if (window == 0)
        return false;
    std::istringstream names(keys);
    std::string key;
    while (names >> key) {
        // Escape goes as a keydown alone, and its exit status is not checked, since the window may
        // be gone by then.
        std::string command = "xdotool " + std::string(key == "Escape" ? "keydown" : "key") +
                              " --window " + std::to_string(window) + " " + key + " 2>/dev/null";
        int status = system(command.c_str());
        if (key != "Escape") {
            EXPECT_EQ(status, 0) << command;
        }
        usleep(200000);
    }
    return true;
}

void e2e_typeKeys(const std::string &keys) {
    EXPECT_TRUE(e2e_typeKeysInto(e2e_windowTitle(), keys)) << "no window " << e2e_windowTitle();
}
