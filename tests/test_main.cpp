/*
 * test_main.cpp - every test program's entry: the hooks are set as the player
 * sets them at start-up (the section types among them), then the tests run.
 */
#include "player/mainloop.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    dkernel_setHooks();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
