#include "scene/random.h"

#include <gtest/gtest.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace random_test {

TEST(Random, DefaultSeedsGiveTheKnownSequence) {
    rand_seed(0, 0);
    EXPECT_EQ(myRand(), 1724332705u);
    EXPECT_EQ(myRand(), 3976122u);
    EXPECT_EQ(myRand(), 3039582326u);
}

TEST(Random, ZeroStandsForTheDefaultSeedOnEachHalf) {
    rand_seed(5, 0);
    EXPECT_EQ(SEED_X, 5u);
    EXPECT_EQ(SEED_Y, 362436069u);
    rand_seed(0, 7);
    EXPECT_EQ(SEED_X, 521288629u);
    EXPECT_EQ(SEED_Y, 7u);
}

TEST(Random, ReseedingRepeatsTheSequence) {
    rand_seed(0, 0);
    uint32_t first[100];
    for (uint32_t &value : first)
        value = myRand();
    rand_seed(0, 0);
    for (uint32_t value : first)
        ASSERT_EQ(myRand(), value);
}

}  // namespace random_test
