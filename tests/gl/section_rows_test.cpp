/*
 * section_rows_test.cpp - every registry row with its smallest valid inputs,
 * loaded through the script reader and the scheduler, rendered a few times:
 * each leaves the common render state as it found it, but for what its type
 * is allowed to leave changed.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "sections/section_types.h"
#include "support/fatal.h"
#include "support/gl_fixture.h"
#include "support/section_kit.h"
#include "support/smallest_sections.h"
#include "support/temp_dir.h"

#include <GL/gl.h>

#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace section_rows_test {

namespace {

class SectionRowsTest : public GlTest {};

/* Reads `script` and loads it as start-up does, keeping the test window. */
void load_script(const std::string &script) {
    TempDir dir;
    std::string path = dir.write("script.txt", script);
    demoSystem.scriptPath = path.c_str();
    std::string message = fatal_message([] { dkernel_loadScript(); });
    ASSERT_EQ(message, "");
    gltest_configureDriver();
    message = fatal_message([] { init_sectionQueues(); });
    ASSERT_EQ(message, "");
}

/* A type in the list without its row here would escape the allocation and
 * render-state tests. */
TEST(SmallestSections, EveryListedTypeHasItsRowInRegistryOrder) {
    const std::vector<SmallestSection> &rows = smallest_sections();
    for (int type = 0; type < SECTION_TYPE_COUNT; type++) {
        ASSERT_LT((size_t)type, rows.size())
            << sectionFunction[type].name << " has no row in tests/support/smallest_sections.cpp";
        ASSERT_STREQ(rows[type].type, sectionFunction[type].name) << "row " << type;
    }
    EXPECT_EQ(rows.size(), (size_t)SECTION_TYPE_COUNT) << "rows for types that are not listed";
}

TEST_F(SectionRowsTest, EveryTypeLeavesTheCommonRenderState) {
    ASSERT_EQ(smallest_sections().size(), (size_t)SECTION_TYPE_COUNT);
    for (int type = 0; type < SECTION_TYPE_COUNT; type++) {
        const SmallestSection &row = smallest_sections()[type];
        SCOPED_TRACE(row.type);
        if (type == dkernel_loadingType())
            continue; /* it draws into the back buffer and swaps; its own tests cover it */
        std::string script = "sound 0\n" + smallest_loading(0.01f) + smallest_block(row, 1, 2, 1);
        ASSERT_NO_FATAL_FAILURE(load_script(script));
        Section *section = demoSystem.sectionList->next;
        ASSERT_EQ(section->type, type);

        mySection = section;
        section->localTime = 0;
        ASSERT_EQ(fatal_message([] { sectionFunction[mySection->type].init(); }), "");
        for (float t : {0.0f, 0.3f, 0.6f, 0.9f}) {
            gltest_resetState();
            gldrv_initRender();
            kit_loadTestMatrices();
            RenderState found;
            demoSystem.camera = NULL;
            demoSystem.runTime = 1 + t;
            section->localTime = t;
            mySection = section;
            ASSERT_EQ(fatal_message([] { sectionFunction[mySection->type].render(); }), "")
                << "at " << t;
            expect_render_state(found, row.leaves);
        }
        mySection = section;
        sectionFunction[type].end();
    }
}

} // namespace

}  // namespace section_rows_test
