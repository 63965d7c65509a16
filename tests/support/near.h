/*
 * near.h - vectors of the scene's math compared with a tolerance, the
 * message naming both.
 */
#ifndef DEMO_TESTS_NEAR_H
#define DEMO_TESTS_NEAR_H

#include "scene/math.h"

#include <gtest/gtest.h>
#include <math.h>

inline ::testing::AssertionResult near_vector(const Vector &got, const Vector &want,
                                              float tolerance = 1e-5f) {
    if (fabsf(got.x - want.x) <= tolerance && fabsf(got.y - want.y) <= tolerance &&
        fabsf(got.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", "
           << want.y << ", " << want.z << ")";
}

#endif
