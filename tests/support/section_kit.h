/*
 * section_kit.h - what the GL tests of section types share: a section built
 * in memory as the script reader and the scheduler would make it, loaded
 * through the fatal-message hook; one check of the common render state that
 * every section finds and leaves; splines held in memory.
 */
#ifndef DEMO_TESTS_SECTION_KIT_H
#define DEMO_TESTS_SECTION_KIT_H

#include "kernel/demo.h"
#include "kernel/freecam.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

struct Motion;

/* A spline in memory, keys spread over `duration` as the kernel spreads
 * them. Free it with motion_free. */
Motion *kit_motion(const std::vector<std::vector<float>> &keys, float duration);

/* One section of a type, owning its strings and splines. */
class TestSection {
  public:
    explicit TestSection(const char *type, float start = 0, float end = 10, int layer = 0);
    ~TestSection();
    TestSection(const TestSection &) = delete;
    TestSection &operator=(const TestSection &) = delete;

    TestSection &params(std::initializer_list<float> values); /* appended */
    TestSection &param(int index, float value);               /* count grows to cover it */
    TestSection &string(const std::string &text);
    /* `duration` 0: the section's, as the script reader defaults it. */
    TestSection &spline(const std::vector<std::vector<float>> &keys, float duration = 0);
    /* A spline of one key: the constant `values`. */
    TestSection &constant(const std::vector<float> &values);

    /* The type's preload (once per type and test program) and load; the
     * fatal message, or "" when it loaded. */
    std::string load();
    /* The init, the render at `localTime`, the end, with mySection set. */
    void init(float localTime = 0);
    void render(float localTime);
    /* The render through the fatal hook: its message, or "". */
    std::string renderMessage(float localTime);
    void end();

    template <typename T> T *record() const {
        return (T *)section.privateData;
    }

    Section section = {};

  private:
    std::deque<std::string> texts_;
};

/* Bits of the common state that a section type may leave changed. */
enum RenderLeaves {
    LEAVES_NOTHING = 0,
    LEAVES_MATRICES = 1, /* a camera's projection and modelview */
    LEAVES_BLEND = 2,    /* blending on */
};

/* The state on entry: matrices and their stack depths. */
struct RenderState {
    float projection[16], modelview[16];
    GLint projectionDepth, modelviewDepth;
    RenderState();
};

/* Every flag the driver's initial state sets, line width, polygon mode, the
 * matrices as found (unless allowed to change) and their depths always, the
 * modelview matrix current and no GL error. */
void expect_render_state(const RenderState &found, unsigned leaves = LEAVES_NOTHING);

void expect_blend_function(GLenum source, GLenum destination);
void expect_current_colour(float r, float g, float b, float a);

/* One pixel of the back buffer, x and y from the bottom left. */
Rgb kit_readPixel(int x, int y);
/* Clears the window pixels x0 <= x < x1, y0 <= y < y1 to `colour`. */
void kit_fillRect(int x0, int y0, int x1, int y1, const Rgb &colour);

/* For the life of the object, the free camera's mouse stands 16 pixels right
 * of its rest position (336, 240), is never warped, and the camera's speeds
 * start at rest; the hooks are put back afterwards. */
struct KitStillMouse {
    FreecamMouseState savedState = freecam_mouseState;
    FreecamMouseWarp savedWarp = freecam_mouseWarp;
    KitStillMouse();
    ~KitStillMouse();
};

/* Matrices loaded for a section to draw in: a frustum and a moved modelview,
 * so that an effect that ignores or breaks them shows. */
void kit_loadTestMatrices(void);

#endif
