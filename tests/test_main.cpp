/*
 * test_main.cpp - every test program's entry: the section types are handed to the
 * kernel as the player does at start-up, then the tests run.
 */
#include "sections/section_types.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    sections_register();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
