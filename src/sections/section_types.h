/*
 * section_types.h - the table of section types, in registry order.
 *
 * A type's position in the list is its index, the `type` of its sections.
 * The callback declarations (sections.h), the rows and their count
 * (section_types.cpp) all come from this list, so a new type is its file in
 * sections/ and one line here; the kernel gets the rows at start-up
 * (sections_register) and knows a type only by its row.
 *
 * A line gives the type's name, its traits (SECTION_* bits, kernel/registry.h:
 * SECTION_LOADING_SCREEN marks the one type loaded first and drawn between
 * the other loads) and its optional hooks, 0 where it has none:
 *   seek     void (float t): after a seek to demo time t, for what the
 *            restarted queues do not bring back by themselves
 *   music    SoundStream *(const Section *): the section's decoded track, for
 *            the export's sound track; asked once of every section after
 *            loading, so that what its load left decoding is done (or stops
 *            the demo) before the timeline
 *   check    void (void): the render-time checks over the life of mySection
 *   catchUp  void (float localTime): steps mySection's state from its start
 *            to localTime without drawing
 *   warm     void (void): draws mySection for the loading warm-up, after its
 *            init, leaving its state as the render found it (for a type whose
 *            render carries state from frame to frame that its init does not
 *            set again; see kernel/warmup.h)
 *   prefetch void (void): before the window opens, starts work on
 *            mySection's files that needs no window (the music's decoding),
 *            where it can without a fault; its load takes that work over, or
 *            meets the fault in its place
 * A type with hooks declares them in its header, included below.
 */
#ifndef DEMO_SECTIONS_SECTION_TYPES_H
#define DEMO_SECTIONS_SECTION_TYPES_H

#include "kernel/registry.h"
#include "sections/draw3ds.h"
#include "sections/feedback.h"
#include "sections/gensound.h"
#include "sections/image.h"
#include "sections/matrix.h"
#include "sections/pathway.h"
#include "sections/rays.h"
#include "sections/rendermesh.h"

/* clang-format off */
#define SECTION_TYPES(X)                                                                                                                                        \
    /* name              traits                     seek           music            check                catchUp             warm            prefetch */        \
    X(loading,           SECTION_LOADING_SCREEN,    0,             0,               0,                   0,                  0,              0)                 \
    X(quietglass,        SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(efxBlackWhite,     SECTION_WARMS_UP_DIRECTLY, 0,             0,               0,                   0,                  0,              0)                 \
    X(efxFader,          SECTION_WARMS_UP_DIRECTLY, 0,             0,               0,                   0,                  0,              0)                 \
    X(efxInverse,        SECTION_WARMS_UP_DIRECTLY, 0,             0,               0,                   0,                  0,              0)                 \
    X(efxRadialBlur,     SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(efxRenderMesh,     SECTION_WARMS_UP,          0,             0,               check_efxRenderMesh, 0,                  0,              0)                 \
    X(efxRepeat,         0,                         0,             0,               check_efxRepeat,     0,                  warm_efxRepeat, 0)                 \
    X(gen3Dimage,        SECTION_WARMS_UP,          0,             0,               check_gen3Dimage,    0,                  0,              0)                 \
    X(gen3DRay,          0,                         0,             0,               0,                   0,                  warm_gen3DRay,  0)                 \
    X(genBackground,     SECTION_WARMS_UP,          0,             0,               check_genBackground, 0,                  0,              0)                 \
    X(genDraw3DS,        SECTION_WARMS_UP_DIRECTLY, 0,             0,               check_genDraw3DS,    0,                  0,              0)                 \
    X(gen3Dmatrix,       SECTION_WARMS_UP,          0,             0,               check_gen3Dmatrix,   0,                  0,              0)                 \
    X(genCamera,         SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(genImageMatrix,    SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(genParticleMatrix, SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(genMacroBox,       SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(genParticletex,    SECTION_WARMS_UP,          0,             0,               0,                   0,                  0,              0)                 \
    X(genPathway,        SECTION_WARMS_UP,          0,             0,               0,                   catchUp_genPathway, 0,              0)                 \
    X(genSound,          0,                         seek_genSound, genSound_stream, check_genSound,      0,                  0,              prefetch_genSound)
/* clang-format on */

#define SECTION_COUNT_ONE(...) +1
enum { SECTION_TYPE_COUNT = 0 SECTION_TYPES(SECTION_COUNT_ONE) };
#undef SECTION_COUNT_ONE

/* The rows, one a line of the list, in its order. */
extern SectionType sectionTypes[SECTION_TYPE_COUNT];

/* Hands the rows to the kernel: once, before a script is read. */
void sections_register(void);

#endif
