/*
 * registry.cpp - the table of section types, in the fixed order whose index
 * is the `type` of a Section.
 */
#include "kernel/registry.h"
#include "sections/sections.h"

#include <string.h>

#define SECTION_ROW(name)                                                                          \
    { #name, preload_##name, load_##name, init_##name, render_##name, end_##name }

SectionType sectionFunction[SECTION_TYPE_COUNT] = {
    SECTION_ROW(loading),           SECTION_ROW(quietglass),    SECTION_ROW(efxBlackWhite),
    SECTION_ROW(efxFader),          SECTION_ROW(efxInverse),    SECTION_ROW(efxRadialBlur),
    SECTION_ROW(efxRenderMesh),     SECTION_ROW(efxRepeat),     SECTION_ROW(gen3Dimage),
    SECTION_ROW(gen3DRay),          SECTION_ROW(genBackground), SECTION_ROW(genDraw3DS),
    SECTION_ROW(gen3Dmatrix),       SECTION_ROW(genCamera),     SECTION_ROW(genImageMatrix),
    SECTION_ROW(genParticleMatrix), SECTION_ROW(genMacroBox),   SECTION_ROW(genParticletex),
    SECTION_ROW(genPathway),        SECTION_ROW(genSound),
};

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
