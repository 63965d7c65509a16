/*
 * beatgrid.cpp - bars and beats of the script's grid, for the timing overlay
 * and the check. Sums are in double so that a late beat is no worse placed
 * than the float time it is compared with.
 */
#include "kernel/beatgrid.h"

#include "kernel/demo.h"

#include <math.h>

bool beat_gridOn(void) {
    return demoSystem.bpm > 0.0f;
}

static double beat_length(void) {
    return 60.0 / (double)demoSystem.bpm;
}

void beat_position(float t, int *bar, int *beat) {
    double slack = 1e-5 + 4.0 * (double)(nextafterf(fabsf(t), INFINITY) - fabsf(t));
    double beats = ((double)t - (double)demoSystem.beat_offset + slack) / beat_length();
    double index = floor(beats); /* 0: the first beat */
    double barIndex = floor(index / 4.0);
    /* An absurd tempo or time must not overflow the count. */
    if (fabs(barIndex) > 1e9) {
        barIndex = barIndex > 0.0 ? 1e9 : -1e9;
        index = barIndex * 4.0;
    }
    *bar = (int)barIndex + 1;
    *beat = (int)(index - barIndex * 4.0) + 1;
}

double beat_offBeat(float t) {
    double length = beat_length();
    double from = (double)t - (double)demoSystem.beat_offset;
    return from - floor(from / length + 0.5) * length;
}
