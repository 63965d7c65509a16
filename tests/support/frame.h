/*
 * frame.h - small pictures for GL tests of the drawing tools: textures made
 * in memory from rows of colours, and the test window read back.
 */
#ifndef DEMO_TESTS_FRAME_H
#define DEMO_TESTS_FRAME_H

#include "resources/texture.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"

#include <GL/gl.h>
#include <math.h>

#include <initializer_list>
#include <vector>

/* An uploaded, linear, clamped texture two texels wide with four rows per
 * colour; the first colour is at t = 0. Sample away from the edges: a clamped
 * linear texture fades into its border there. */
inline int rows_texture(std::initializer_list<Rgb> rows) {
    int index = tex_new(2, 4 * (int)rows.size(), GL_RGB, 3);
    unsigned char *p = tex_array[index]->data;
    for (const Rgb &row : rows)
        for (int x = 0; x < 2 * 4; x++) {
            *p++ = (unsigned char)row.r;
            *p++ = (unsigned char)row.g;
            *p++ = (unsigned char)row.b;
        }
    tex_properties(index, TEX_LINEAR | TEX_CLAMP);
    tex_upload(index);
    return index;
}

/* The test window's back buffer (the swap of Mesa's software renderer keeps
 * it, so it also holds the frame last shown), addressed from the top-left
 * corner, or from the bottom-left as OpenGL counts. */
struct Frame {
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        return atGl(x, GLTEST_HEIGHT - 1 - y);
    }
    Rgb atGl(int x, int y) const {
        const unsigned char *p = &rgb[((size_t)y * GLTEST_WIDTH + (size_t)x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline Frame read_frame() {
    Frame frame;
    frame.rgb.resize((size_t)GLTEST_WIDTH * GLTEST_HEIGHT * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTEST_WIDTH, GLTEST_HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    return frame;
}

/* The back buffer's pixel at a point in normalised device coordinates,
 * with the fixture's full-window viewport. */
inline Rgb pixel_at(float x, float y) {
    unsigned char p[4];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels((int)((x + 1) / 2 * GLTEST_WIDTH), (int)((y + 1) / 2 * GLTEST_HEIGHT), 1, 1,
                 GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

/* A matrix as OpenGL keeps it, column-major, and one read back from it. */
struct Gl {
    float m[16];
};

inline Gl gl_read(GLenum which) {
    Gl m;
    glGetFloatv(which, m.m);
    return m;
}

/* Every element within `tolerance`, relative to the wanted element where it
 * is above 1. */
inline ::testing::AssertionResult near_gl(const Gl &got, const Gl &want, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; i++)
        if (fabsf(got.m[i] - want.m[i]) > tolerance * fmaxf(1.0f, fabsf(want.m[i])))
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << got.m[i] << ", want " << want.m[i];
    return ::testing::AssertionSuccess();
}

inline float read_depth(int x, int y) {
    float depth = -1;
    glReadPixels(x, GLTEST_HEIGHT - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

#endif
