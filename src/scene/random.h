/*
 * random.h - the demo's own random numbers.
 *
 * Two 16-bit multiply-with-carry generators side by side. The kernel reseeds
 * with the defaults at every (re)start, so every pass draws the same numbers.
 */
#ifndef DEMO_SCENE_RANDOM_H
#define DEMO_SCENE_RANDOM_H

#include <stdint.h>

extern uint32_t SEED_X, SEED_Y;
extern const uint32_t DEF_SEED_X, DEF_SEED_Y;

uint32_t myRand(void);
/* 0 stands for the default seed. */
void rand_seed(uint32_t x, uint32_t y);

#endif
