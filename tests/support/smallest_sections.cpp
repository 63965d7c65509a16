/*
 * Holds one script block body per section type as text the script reader parses, with the render
 * state each type may leave changed. The rows point at fixture files under FIXTURES_DIR, which is
 * given at build time. smallest_block puts the header lines that open a block in front of a row's
 * lines, and smallest_loading picks its row by the loading type's registry index, so the rows must
 * stay in registry order.
 */
#include "support/smallest_sections.h"

#include "kernel/registry.h"
#include "support/section_kit.h"

#include <stdio.h>

// Adjacent string literals join, so FIXTURES_DIR must expand to a literal for this to compile.
#define FIXTURE(path) FIXTURES_DIR "/" path

static const char *const IMAGE = FIXTURE("images/rgb24.tga");
static const char *const TRANSFORM = FIXTURE("splines/transform9.spl");
static const char *const CAMERA = FIXTURE("splines/camera12.spl");
static const char *const RAY = FIXTURE("splines/ray10.spl");
static const char *const COLOUR = FIXTURE("splines/colour4.spl");

// line("string", IMAGE) gives "string <image path>\n".
static std::string line(const char *key, const char *value) {
    return std::string(key) + " " + value + "\n";
}

const std::vector<SmallestSection> &smallest_sections(void) {
    // A function-local static, built once on the first call; the returned reference stays valid
    // for the whole program.
    static const std::vector<SmallestSection> rows = {
        {"loading", "param 1 1 1 1\n" + line("string", IMAGE) + line("string", IMAGE),
         LEAVES_NOTHING},
        {"quietglass", line("spline", CAMERA), LEAVES_MATRICES},
        {"efxBlackWhite", "param 0 1\n", LEAVES_NOTHING},
        {"efxFader", "param 0 0 0 0 1 1 1 1\n", LEAVES_NOTHING},
        {"efxInverse", "", LEAVES_NOTHING},
        {"efxRadialBlur", "param 2 0.5 0.1 0.5 0.1 0.5 0.5 0.5 0.5\n", LEAVES_NOTHING},
        {"efxRenderMesh", "param 4 0.5 0.9 0 0\n", LEAVES_NOTHING},
        /* An inner type that needs its preload, and no section of its own. */
        {"efxRepeat", "param 0.5 0.3 0 0 1\nstring efxBlackWhite\n", LEAVES_NOTHING},
        {"gen3Dimage", "param 1 1 8 9 7 0 0\n" + line("string", IMAGE) + line("spline", TRANSFORM),
         LEAVES_NOTHING},
        {"gen3DRay", "param 0 3\n" + line("spline", RAY) + line("spline", COLOUR), LEAVES_NOTHING},
        {"genBackground", "param 1 1 8 9 7 0 0\n" + line("string", IMAGE), LEAVES_NOTHING},
        {"genDraw3DS",
         "param 1 0 1 1 1 0 1 -1\nstring Mixed\n" + line("string", FIXTURE("3ds/")) +
             "string scene.3ds\n" + line("spline", TRANSFORM),
         LEAVES_NOTHING},
        {"gen3Dmatrix",
         "param 2 -1\n" + line("string", IMAGE) + line("string", FIXTURE("3ds/")) +
             "string scene.3ds\nstring Environment\n" + line("spline", TRANSFORM) +
             line("spline", TRANSFORM),
         LEAVES_NOTHING},
        {"genCamera", line("spline", CAMERA), LEAVES_MATRICES},
        {"genImageMatrix",
         "param 2\n" + line("string", IMAGE) + line("spline", TRANSFORM) +
             line("spline", TRANSFORM) + line("spline", COLOUR),
         LEAVES_NOTHING},
        {"genParticleMatrix",
         "param 3\n" + line("string", IMAGE) + line("spline", TRANSFORM) + line("spline", COLOUR) +
             line("spline", COLOUR),
         LEAVES_NOTHING},
        {"genMacroBox", "param 2 0 1\n" + line("string", IMAGE), LEAVES_MATRICES},
        {"genParticletex",
         line("string", IMAGE) + line("string", IMAGE) + "param 0.1 0.05 3 0 0 0 0 1\n",
         LEAVES_NOTHING},
        {"genPathway", "param 10 0.5 1 1 1\n" + line("string", IMAGE) + line("spline", TRANSFORM),
         LEAVES_NOTHING},
        {"genSound", line("string", FIXTURE("sound/timecode.ogg")), LEAVES_NOTHING},
    };
    return rows;
}

std::string smallest_block(const SmallestSection &row, float start, float end, int layer) {
    char head[160];
    // %g keeps numbers short: start 0 and end 2.5 print as "start 0" and "end 2.5". snprintf cuts
    // a header longer than 159 characters.
    snprintf(head, sizeof head, "[%s]\nstart %g\nend %g\nlayer %d\n", row.type, start, end, layer);
    return head + row.lines;
}

std::string smallest_loading(float end) {
    // The registry index of the loading type picks its row, which works only while the rows follow
    // registry order.
    return smallest_block(smallest_sections()[dkernel_loadingType()], 0, end, 0);
}
