/*
 * unbuilt.cpp - section types whose effect is not written yet.
 *
 * They keep empty callbacks so that scripts naming them still load and play;
 * a type leaves this list when it gets its own file.
 */
#include "sections/sections.h"

#define SECTION_EMPTY(name)                                                                        \
    void preload_##name(void) {}                                                                   \
    void load_##name(void) {}                                                                      \
    void init_##name(void) {}                                                                      \
    void render_##name(void) {}                                                                    \
    void end_##name(void) {}

SECTION_EMPTY(quietglass)
SECTION_EMPTY(efxRenderMesh)
