/*
 * present.cpp - a drawn frame's way out (see present.h).
 *
 * The order matters: the frame is captured before the overlays are drawn, so
 * recorded and exported pictures never show one, and the render area is
 * copied to the frame texture only when the frame is shown.
 */
#include "output/present.h"

#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "output/capture.h"
#include "output/export.h"
#include "output/overlay.h"

/* At most one of the frame-rate and timing overlays, the fault band over
 * everything, then the swap. */
static void present_show(void) {
    if (demoSystem.fps)
        drawFps();
    else if (demoSystem.timing)
        drawTiming();
    drawFaults();
    gldrv_swap();
}

void present_frame(void) {
    gldrv_finishFrame();
    if (export_state())
        export_frame();
    else if (demoSystem.record)
        gldrv_capture();

    if (export_state() && !export_showFrame())
        return;
    gldrv_endRender();
    present_show();
}

void present_again(void) {
    gldrv_showFrame();
    present_show();
}
