/*
 * section_types.cpp - the rows of the section types, one a line of the list
 * in section_types.h, in its order: the index is the `type` of a Section.
 */
#include "sections/section_types.h"

#include "sections/kit.h"
#include "sections/sections.h"

#define SECTION_ROW(name, traits, seek, music, check, catchUp, warm, prefetch)                     \
    {#name, preload_##name, load_##name, init_##name, render_##name, end_##name, traits,           \
     seek,  music,          check,       catchUp,     warm,          prefetch},

SectionType sectionTypes[SECTION_TYPE_COUNT] = {SECTION_TYPES(SECTION_ROW)};
static_assert(SECTION_TYPE_COUNT <= SECTION_TYPE_MAX, "more section types than the kernel holds");

#undef SECTION_ROW

void sections_register(void) {
    dkernel_setSectionTypes(sectionTypes, SECTION_TYPE_COUNT);
    dkernel_setSectionRelease(kit_releaseSection);
}
