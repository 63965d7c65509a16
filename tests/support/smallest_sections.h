/*
 * smallest_sections.h - the smallest valid inputs of every section type, one
 * row per registry row, as script lines. The allocation test plays them by
 * the hundred; the render-state test loads and renders each row and checks
 * the common state afterwards. A new type joins both with its row here.
 */
#ifndef DEMO_TESTS_SMALLEST_SECTIONS_H
#define DEMO_TESTS_SMALLEST_SECTIONS_H

#include <string>
#include <vector>

struct SmallestSection {
    const char *type;
    std::string lines; /* param, string and spline lines of the block */
    unsigned leaves;   /* RenderLeaves: what the type may leave changed */
};

/* Every registry row, in registry order. */
const std::vector<SmallestSection> &smallest_sections(void);

/* The row's block: "[type]", start, end, layer, then its lines. */
std::string smallest_block(const SmallestSection &row, float start, float end, int layer);

/* A loading section from 0 to `end` with the fixtures' images, to open a script. */
std::string smallest_loading(float end);

#endif
