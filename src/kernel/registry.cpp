/*
 * registry.cpp - the rows of the section types as the kernel holds them: the
 * table itself is the sections' (sections/section_types.h), handed over at
 * start-up.
 */
#include "kernel/registry.h"

#include <string.h>

SectionType *sectionFunction;
int sectionTypeCount;
static int loadingType = -1;

Section *mySection;

bool sectionPreloaded[SECTION_TYPE_MAX];

void dkernel_setSectionTypes(SectionType *rows, int count) {
    if (count > SECTION_TYPE_MAX)
        dkernel_error("Registry: %d section types (limited to %d)", count, SECTION_TYPE_MAX);
    loadingType = -1;
    for (int i = 0; i < count; i++)
        if (rows[i].traits & SECTION_LOADING_SCREEN)
            loadingType = i;
    if (loadingType < 0)
        dkernel_error("Registry: no section type is the loading screen");
    sectionFunction = rows;
    sectionTypeCount = count;
}

int dkernel_loadingType(void) {
    return loadingType;
}

void dkernel_preloadOnce(int type) {
    if (sectionPreloaded[type])
        return;
    sectionPreloaded[type] = true;
    sectionFunction[type].preload();
}

int getSectionByName(const char *name) {
    for (int i = 0; i < sectionTypeCount; i++)
        if (strcmp(sectionFunction[i].name, name) == 0)
            return i;
    return -1;
}
