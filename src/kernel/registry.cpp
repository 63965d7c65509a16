/*
 * registry.cpp - the rows of the section types as the kernel holds them: the
 * table itself is the sections' (sections/section_types.h), handed over at
 * start-up.
 */
#include "kernel/registry.h"

#include "resources/cache.h"

#include <string.h>

SectionType *sectionFunction;
int sectionTypeCount;
static int loadingType = -1;

Section *mySection;
Section *dkernel_sectionLoading;
static void (*sectionRelease)(Section *section);

void dkernel_loadSection(Section *section) {
    /* Put back also when a caught fault leaves the load. */
    struct Restore {
        Section *outer = dkernel_sectionLoading;
        ~Restore() { dkernel_sectionLoading = outer; }
    } restore;
    CacheUserScope files(section);
    mySection = section;
    dkernel_sectionLoading = section;
    section->loaded = 0;
    sectionFunction[section->type].load();
    section->loaded = 1;
}

void dkernel_setSectionRelease(void (*release)(Section *section)) {
    sectionRelease = release;
}

void dkernel_releaseSection(Section *section) {
    if (sectionRelease)
        sectionRelease(section);
    cache_dropUser(section);
    section->loaded = 0;
}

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
    /* Made once for the run, whoever asks: no section holds it, and the
     * file cache keeps it whatever a reload drops. */
    Section *loading = dkernel_sectionLoading;
    dkernel_sectionLoading = NULL;
    unsigned mark = cache_setMark(CACHE_RUN);
    sectionFunction[type].preload();
    cache_setMark(mark);
    dkernel_sectionLoading = loading;
}

int getSectionByName(const char *name) {
    for (int i = 0; i < sectionTypeCount; i++)
        if (strcmp(sectionFunction[i].name, name) == 0)
            return i;
    return -1;
}
