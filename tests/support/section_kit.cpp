/*
 * Builds Section records in memory, as the script reader would, and drives a section type's load,
 * init, render and end through the global mySection and the sectionFunction table, so each call
 * points mySection at this section first. TestSection keeps its strings in a deque, so pointers
 * handed to the Section stay put as more are added, and it frees its splines when destroyed.
 * RenderState captures the matrices when constructed, and expect_render_state compares a later
 * capture and the GL flags against it. KitStillMouse swaps the free camera's mouse hooks for fixed
 * ones and restores the saved pair in its destructor.
 */
#include "support/section_kit.h"

#include "kernel/registry.h"
#include "resources/spline.h"
#include "support/fatal.h"

#include <stdlib.h>

// calloc zeroes every key, so values past a key's length and the times of a single-key spline stay
// 0. The channel count comes from the first key alone, and values beyond MOTION_MAX_CHANNELS are
// dropped.
Motion *kit_motion(const std::vector<std::vector<float>> &keys, float duration) {
    Motion *motion = (Motion *)calloc(1, sizeof(Motion));
    motion->keys = (MotionKey *)calloc(keys.size(), sizeof(MotionKey));
    motion->keyCount = (int)keys.size();
    motion->channels = keys.empty() ? 0 : (int)keys[0].size();
    motion->duration = duration;
    for (size_t k = 0; k < keys.size(); k++) {
        for (size_t c = 0; c < keys[k].size() && c < MOTION_MAX_CHANNELS; c++)
            motion->keys[k].values[c] = keys[k][c];
        // Key k sits at duration * k / (n - 1): three keys over 10 s land at 0, 5 and 10.
        if (keys.size() > 1)
            motion->keys[k].time = duration / (float)(keys.size() - 1) * (float)k;
    }
    return motion;
}

// A negative type means the name is not in the registry; the expectation fails the test but the
// object is still built.
TestSection::TestSection(const char *type, float start, float end, int layer) {
    section.type = getSectionByName(type);
    EXPECT_GE(section.type, 0) << "no section type " << type;
    section.start = start;
    section.end = end;
    section.duration = end - start;
    section.layer = layer;
}

// Each spline here was made by kit_motion in spline(), so the section owns all of them.
TestSection::~TestSection() {
    for (int i = 0; i < section.splineCount; i++)
        motion_free(section.splines[i]);
}

TestSection &TestSection::params(std::initializer_list<float> values) {
    // Each value goes to the current count, so after param(5, x) a call to params({1, 2}) writes
    // indices 6 and 7.
    for (float value : values)
        param(section.paramCount, value);
    return *this;
}

// The count becomes one past the highest index written; lower indices never set keep the zero from
// the Section's initialiser.
TestSection &TestSection::param(int index, float value) {
    section.params[index] = value;
    if (section.paramCount <= index)
        section.paramCount = index + 1;
    return *this;
}

TestSection &TestSection::string(const std::string &text) {
    texts_.push_back(text);
    // The pointer is to the deque's own copy, which later push_backs leave in place.
    section.strings[section.stringCount++] = &texts_.back()[0];
    return *this;
}

TestSection &TestSection::spline(const std::vector<std::vector<float>> &keys, float duration) {
    if (duration == 0)
        duration = section.duration;
    // The name is only a label, spline0.spl, spline1.spl and so on; no file is read.
    texts_.push_back("spline" + std::to_string(section.splineCount) + ".spl");
    section.splineFiles[section.splineCount] = &texts_.back()[0];
    section.splineDurations[section.splineCount] = duration;
    section.splines[section.splineCount++] = kit_motion(keys, duration);
    return *this;
}

TestSection &TestSection::constant(const std::vector<float> &values) {
    return spline({values});
}

std::string TestSection::load() {
    // mySection is set again after the preload, so load sees this section whatever the preload
    // left there.
    return fatal_message([&] {
        mySection = &section;
        dkernel_preloadOnce(section.type);
        mySection = &section;
        sectionFunction[section.type].load();
    });
}

void TestSection::init(float localTime) {
    mySection = &section;
    section.localTime = localTime;
    sectionFunction[section.type].init();
}

void TestSection::render(float localTime) {
    mySection = &section;
    section.localTime = localTime;
    sectionFunction[section.type].render();
}

std::string TestSection::renderMessage(float localTime) {
    return fatal_message([&] { render(localTime); });
}

void TestSection::end() {
    mySection = &section;
    sectionFunction[section.type].end();
}

// Built before a render to record the entry state, and again inside expect_render_state to read
// the state now.
RenderState::RenderState() {
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
}

void expect_render_state(const RenderState &found, unsigned leaves) {
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask) << "depth writes";
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    if (!(leaves & LEAVES_BLEND)) {
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_SMOOTH);

    RenderState now;
    // With LEAVES_MATRICES the matrices may differ, but the stack depths below are still compared,
    // so pushes and pops must balance.
    if (!(leaves & LEAVES_MATRICES)) {
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(now.projection[i], found.projection[i]) << "projection " << i;
            EXPECT_EQ(now.modelview[i], found.modelview[i]) << "modelview " << i;
        }
    }
    EXPECT_EQ(now.projectionDepth, found.projectionDepth) << "projection stack depth";
    EXPECT_EQ(now.modelviewDepth, found.modelviewDepth) << "modelview stack depth";
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Checked last, so an error raised during the render and still pending is also caught.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

void expect_blend_function(GLenum source, GLenum destination) {
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, (GLint)source);
    EXPECT_EQ(dst, (GLint)destination);
}

void expect_current_colour(float r, float g, float b, float a) {
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], r);
    EXPECT_FLOAT_EQ(colour[1], g);
    EXPECT_FLOAT_EQ(colour[2], b);
    EXPECT_FLOAT_EQ(colour[3], a);
}

Rgb kit_readPixel(int x, int y) {
    unsigned char rgb[3] = {0, 0, 0};
    // Alignment 1 matches the tightly packed three-byte buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

void kit_fillRect(int x0, int y0, int x1, int y1, const Rgb &colour) {
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear to the rectangle: (10, 20) to (30, 25) clears 20 by 5 pixels.
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Black clear colour and no scissor are restored so later clears cover the whole window as
    // before.
    glClearColor(0, 0, 0, 0);
    glDisable(GL_SCISSOR_TEST);
}

// The same position on every call, so the camera sees no movement between frames.
static uint8_t mouse_at_336(int *x, int *y) {
    *x = 336;
    *y = 240;
    return 0;
}

static void mouse_stays(uint16_t, uint16_t) {}

// The saved hooks were taken by the member initialisers before the body replaces them.
KitStillMouse::KitStillMouse() {
    freecam_mouseState = mouse_at_336;
    freecam_mouseWarp = mouse_stays;
    accel = accel_strafe = 0.0f;
}

KitStillMouse::~KitStillMouse() {
    freecam_mouseState = savedState;
    freecam_mouseWarp = savedWarp;
    accel = accel_strafe = 0.0f;
}

void kit_loadTestMatrices(void) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A frustum and a shift of (1, 2, -3) make the matrices differ from identity.
    glTranslatef(1.0f, 2.0f, -3.0f);
}
