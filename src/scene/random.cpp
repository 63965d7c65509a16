/*
 * random.cpp - the demo's own random numbers (see random.h).
 */
#include "scene/random.h"

// Two multiply-with-carry generators step on each call, each keeping its carry in its state's high
// half; myRand puts X's new low half above Y's.
const uint32_t DEF_SEED_X = 521288629u;
const uint32_t DEF_SEED_Y = 362436069u;

uint32_t SEED_X = DEF_SEED_X;
uint32_t SEED_Y = DEF_SEED_Y;

uint32_t myRand(void) {
    SEED_X = 23553u * (SEED_X & 0xFFFFu) + (SEED_X >> 16);
    SEED_Y = 24699u * (SEED_Y & 0xFFFFu) + (SEED_Y >> 16);
    return (SEED_X << 16) + (SEED_Y & 0xFFFFu);
}

void rand_seed(uint32_t x, uint32_t y) {
    // A zero state would step to zero forever, so zero picks the default seed.
    SEED_X = x ? x : DEF_SEED_X;
    SEED_Y = y ? y : DEF_SEED_Y;
}
