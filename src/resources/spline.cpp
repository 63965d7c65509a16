/* Placeholder: spline files are being written. */
#include "resources/spline.h"
#include "kernel/demo.h"

Motion *motion_load(const char *path) {
    dkernel_error("Spline: error loading '%s'", path);
}

void MotionCalcStep(const Motion *, float *, float) {}
