/*
 * kit_test.cpp - the section kit without a window: the check of a section's
 * input counts (exact or at least, of each kind), which stops with the type's
 * own message as the type formats it; and the private records that have a
 * constructor, built and destroyed through the kit.
 */
#include "kernel/demo.h"
#include "sections/kit.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace kit_test {

namespace {

struct CountCase {
    KitInput input;
    KitCountRule rule;
    int need;
    int given;
    bool passes;
};

const CountCase countCases[] = {
    {KIT_PARAMS, KIT_EXACTLY, 8, 7, false},   {KIT_PARAMS, KIT_EXACTLY, 8, 8, true},
    {KIT_PARAMS, KIT_EXACTLY, 8, 9, false},   {KIT_PARAMS, KIT_EXACTLY, 0, 0, true},
    {KIT_PARAMS, KIT_AT_LEAST, 3, 2, false},  {KIT_PARAMS, KIT_AT_LEAST, 3, 64, true},
    {KIT_STRINGS, KIT_EXACTLY, 1, 0, false},  {KIT_STRINGS, KIT_EXACTLY, 1, 2, false},
    {KIT_STRINGS, KIT_AT_LEAST, 3, 2, false}, {KIT_STRINGS, KIT_AT_LEAST, 3, 3, true},
    {KIT_STRINGS, KIT_AT_LEAST, 3, 4, true},  {KIT_SPLINES, KIT_EXACTLY, 3, 2, false},
    {KIT_SPLINES, KIT_EXACTLY, 2, 2, true},   {KIT_SPLINES, KIT_AT_LEAST, 1, 0, false},
    {KIT_SPLINES, KIT_AT_LEAST, 1, 1, true},
};

const char *const inputNames[] = {"params", "strings", "splines"};

/* A record with default member values, a member that owns memory and a
 * count of the live ones. */
struct Tracked {
    static int alive;
    int channel = -1;
    std::string name = "a name longer than the short string buffer";
    Tracked() {
        alive++;
    }
    ~Tracked() {
        alive--;
    }
};
int Tracked::alive = 0;

} // namespace

/* The other kinds hold the needed count, so that a check of the wrong kind
 * lets a fault through. */
TEST(KitCount, ExactAndAtLeastOfEachKindWithTheTypesOwnMessage) {
    for (const CountCase &c : countCases) {
        const char *kind = inputNames[c.input];
        SCOPED_TRACE(std::string(kind) + (c.rule == KIT_EXACTLY ? " exactly " : " at least ") +
                     std::to_string(c.need) + ", " + std::to_string(c.given) + " given");
        Section section = {};
        section.paramCount = c.input == KIT_PARAMS ? c.given : c.need;
        section.stringCount = c.input == KIT_STRINGS ? c.given : c.need;
        section.splineCount = c.input == KIT_SPLINES ? c.given : c.need;
        mySection = &section;

        EXPECT_EQ(kit_hasCount(c.input, c.rule, c.need), c.passes);
        std::string message = fatal_message([&] {
            kit_requireCount(c.input, c.rule, c.need, "Type: %s needed, not %i", kind, c.given);
        });
        std::string expected =
            std::string("Type: ") + kind + " needed, not " + std::to_string(c.given);
        EXPECT_EQ(message, c.passes ? "" : expected);
        EXPECT_EQ(fatal_message([&] {
                      kit_requireCount(c.input, c.rule, c.need, "Eight floats needed in fader");
                  }),
                  c.passes ? "" : "Eight floats needed in fader");
    }
    mySection = nullptr;
}

TEST(KitPrivate, ARecordWithAConstructorIsBuiltHungAndDestroyed) {
    Section section = {};
    mySection = &section;
    Tracked *record = kit_makePrivate<Tracked>("a tracked record");
    EXPECT_EQ(section.privateData, record);
    EXPECT_EQ(record->channel, -1);
    EXPECT_EQ(record->name, "a name longer than the short string buffer");
    EXPECT_EQ(Tracked::alive, 1);

    kit_deletePrivate<Tracked>(&section);
    EXPECT_EQ(section.privateData, nullptr);
    EXPECT_EQ(Tracked::alive, 0);
    kit_deletePrivate<Tracked>(&section); /* nothing hung: nothing to destroy */
    EXPECT_EQ(Tracked::alive, 0);
    mySection = nullptr;
}

}  // namespace kit_test
