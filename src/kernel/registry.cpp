/*
 * registry.cpp - the table of section types, one row per line of the list in
 * sections/section_types.h, in its order: the index is the `type` of a
 * Section.
 */
#include "kernel/registry.h"
#include "sections/sections.h"

#include <string.h>

#define SECTION_ROW(name, traits, seek, music, check, catchUp, warm, prefetch)                     \
    {#name, preload_##name, load_##name, init_##name, render_##name, end_##name, traits,           \
     seek,  music,          check,       catchUp,     warm,          prefetch},

SectionType sectionFunction[SECTION_TYPE_COUNT] = {SECTION_TYPES(SECTION_ROW)};

#undef SECTION_ROW

Section *mySection;

bool sectionPreloaded[SECTION_TYPE_COUNT];

void dkernel_preloadOnce(int type) {
    if (sectionPreloaded[type])
        return;
    sectionPreloaded[type] = true;
    sectionFunction[type].preload();
}

int getSectionByName(const char *name) {
    for (int i = 0; i < SECTION_TYPE_COUNT; i++)
        if (strcmp(sectionFunction[i].name, name) == 0)
            return i;
    return -1;
}
