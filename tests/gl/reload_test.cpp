/*
 * Reloads in the test's own process, on a real window: which files a reload
 * reads again (through the file reader's hook), what a faulty save leaves
 * (the old demo, its sections untouched, and the faults handed to the
 * window's band), and that fifty reloads of every type hold no more than one.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/reload.h"
#include "output/overlay.h"
#include "resources/cache.h"
#include "resources/file.h"
#include "resources/texture.h"
#include "sections/kit.h"
#include "support/gl_fixture.h"
#include "support/pixels.h"
#include "support/smallest_sections.h"
#include "support/temp_dir.h"

#include <GL/gl.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace reload_test {

using Strings = std::vector<std::string>;

// Paths the file reader reported since the last clear, each kept once in the order first read;
// reload() clears it before reloading and returns a sorted copy.
static Strings reads;
// The lines last handed to the fault display and how many calls it got; an empty `shown` after a
// call means the band was cleared.
static Strings shown;
static int shows;

// Installed as file_readHook in SetUp; a file read twice in one reload is listed once, so the
// comparisons below see each path a single time.
static void note_read(const char *path) {
    if (std::find(reads.begin(), reads.end(), path) == reads.end())
        reads.push_back(path);
}

static void note_shown(const Strings &lines) {
    shown = lines;
    shows++;
}

// Finds the smallest-section row of that type and throws when none matches, so a misspelt type
// fails the test at once instead of returning a reference to nothing.
static const SmallestSection &row(const char *type) {
    for (const SmallestSection &r : smallest_sections())
        if (std::string(r.type) == type)
            return r;
    throw std::runtime_error(std::string("no row for ") + type);
}

class ReloadTest : public GlTest {
  protected:
    // Each test starts from an empty demo: the whole demo system is saved, its section lists and
    // command-line flags are cleared, and file reads and fault lines are routed to the two
    // recorders.
    void SetUp() override {
        GlTest::SetUp();
        saved = demoSystem;
        demoSystem.sectionList = demoSystem.readyQueue = demoSystem.runQueue = nullptr;
        demoSystem.startGiven = demoSystem.endGiven = demoSystem.atGiven = 0;
        demoSystem.pausedGiven = demoSystem.watchGiven = 0;
        demoSystem.paused = 0;
        // demoSystem.scriptPath keeps the pointer from c_str, so `script` is a member that stays
        // alive and unchanged for the whole test.
        script = dir.path + "/s.txt";
        demoSystem.scriptPath = script.c_str();
        // A copy of the window's settings, written into every saved script and put back in
        // TearDown.
        driver = glDriver;
        file_readHook = note_read;
        dkernel_setFaultDisplay(note_shown);
        reads.clear();
        shown.clear();
        shows = 0;
    }
    // The test's demo is dropped before the hooks and driver are restored; the saved copy's list
    // pointers are set to null before it is written back, so the demo system ends with no section
    // lists rather than those present when SetUp ran.
    void TearDown() override {
        dkernel_dropDemo();
        file_readHook = nullptr;
        dkernel_setFaultDisplay(overlay_setFaults);
        glDriver = driver;
        Section *none = nullptr;
        saved.sectionList = saved.readyQueue = saved.runQueue = none;
        demoSystem = saved;
    }

    /* The script: a silent demo in the test window with `globals`, then
     * `blocks`. */
    void save(const std::string &blocks, const std::string &globals = "") {
        // `globals` comes first, then the current window settings so a reload keeps the same
        // window, then a loading section and the blocks; with globals "bpm 120\n" the script opens
        // "bpm 120\nsound 0\ngl_width ...".
        dir.write("s.txt", globals + "sound 0\ngl_width " + std::to_string(driver.width) +
                               "\ngl_height " + std::to_string(driver.height) +
                               "\ngl_rttWidth " + std::to_string(driver.rttWidth) +
                               "\ngl_rttHeight " + std::to_string(driver.rttHeight) +
                               "\ngl_fullscreen " + std::to_string(driver.fullscreen) +
                               "\ngl_panoramic " + std::to_string(driver.panoramic) +
                               "\ngl_bpp " + std::to_string(driver.bpp) +
                               "\ngl_zbuffer " + std::to_string(driver.zbuffer) +
                               "\ngl_stencil " + std::to_string(driver.stencil) + "\n" +
                               smallest_loading(0.01f) + blocks);
    }

    /* Reloads and gives the files read meanwhile. */
    Strings reload() {
        // Cleared first so the result holds only this reload's reads; sorted so that comparisons
        // do not depend on the order of reading.
        reads.clear();
        dkernel_reload();
        Strings read = reads;
        std::sort(read.begin(), read.end());
        return read;
    }

    static Strings sorted(Strings paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    TempDir dir;
    std::string script;
    DemoSystem saved;
    GlDriver driver;
};

TEST_F(ReloadTest, ReadsOnlyTheScriptAndWhatChanged) {
    std::string picture = dir.path + "/picture.tga";
    tga_fill(picture, 4, 4, {200, 100, 50});
    const std::string ray = smallest_block(row("gen3DRay"), 0, 10, 1);
    // The same picture block with its first param as given; swapping "1" for "0.5" later changes a
    // value without touching the picture file.
    auto background = [&](const char *red) {
        return "[genBackground]\nstart 0\nend 10\nlayer 2\nparam " + std::string(red) +
               " 1 8 9 7 0 0\nstring " + picture + "\n";
    };
    save(smallest_block(row("genDraw3DS"), 0, 10, 3) +
         smallest_block(row("genParticletex"), 0, 10, 4) + ray + background("1"));
    ASSERT_TRUE(dkernel_loadWatched()) << ::testing::PrintToString(shown);
    // More than four paths: the script plus files the sections read.
    EXPECT_GT(reads.size(), 4u) << "the first load reads every file";
    const Section *first = demoSystem.sectionList;
    // Only the reloads below are counted.
    shows = 0;

    EXPECT_EQ(reload(), Strings{script}) << "a save that changes nothing";
    EXPECT_EQ(demoSystem.sectionList, first) << "every section is kept as it is";

    // The picture changes on disk while the script stays the same.
    tga_fill(picture, 8, 8, {10, 20, 30});
    EXPECT_EQ(reload(), sorted({script, picture})) << "a changed picture";

    save(smallest_block(row("genDraw3DS"), 0, 10, 3) +
         smallest_block(row("genParticletex"), 0, 10, 4) + ray + background("0.5"));
    EXPECT_EQ(reload(), Strings{script}) << "a changed value: the section loads again, "
                                            "its picture from the cache";
    EXPECT_TRUE(shown.empty());
    // Three reloads, each a call with no lines: shows is 3 and shown is empty.
    EXPECT_EQ(shows, 3) << "each clean reload clears the band";
}

TEST_F(ReloadTest, AFaultySaveKeepsTheOldDemoAndShowsEveryFaultInLineOrder) {
    const std::string background = smallest_block(row("genBackground"), 0, 10, 1);
    save(background, "bpm 120\n");
    ASSERT_TRUE(dkernel_loadWatched());
    EXPECT_EQ(demoSystem.bpm, 120.0f);
    const Section *head = demoSystem.sectionList;
    std::vector<const Section *> sections;
    for (const Section *s = head; s; s = s->next)
        sections.push_back(s);
    const char *name = demoSystem.demo_name;

    // Two faults, a misspelt type and a missing picture, with bpm changed to 90 to show that a
    // faulty save's variables do not take effect.
    save("[genBackgrund]\nstart 0\nend 1\n" +
         std::string("[genBackground]\nstart 0\nend 1\nparam 1 1 8 9 7 0 0\nstring ") + dir.path +
         "/missing.tga\n", "bpm 90\n");
    reload();
    // Faults arrive in script line order: the misspelt block before the picture.
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find("s.txt:"), std::string::npos);
    EXPECT_NE(shown[0].find("unknown section 'genBackgrund'"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("did you mean 'genBackground'?"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("missing.tga"), std::string::npos) << shown[1];
    std::vector<const Section *> after;
    for (const Section *s = demoSystem.sectionList; s; s = s->next)
        after.push_back(s);
    EXPECT_EQ(after, sections) << "the old demo plays on, untouched";
    EXPECT_STREQ(demoSystem.demo_name, name);
    EXPECT_EQ(demoSystem.bpm, 120.0f) << "the old script's variables stay";
    EXPECT_FALSE(dkernel_faultHeld()) << "a demo plays: nothing is held";

    save(background, "bpm 90\n");
    reload();
    EXPECT_TRUE(shown.empty()) << "a clean save takes the band away";
    EXPECT_EQ(demoSystem.bpm, 90.0f);
}

/* A fault met in a frame under --watch: shown at its section's line, the
 * timeline held, until a clean save. */
TEST_F(ReloadTest, AFaultWhilePlayingIsHeldUntilAReload) {
    save(smallest_block(row("genBackground"), 0, 10, 1));
    ASSERT_TRUE(dkernel_loadWatched());
    // The section after the list's head.
    const Section *background = demoSystem.sectionList->next;
    ASSERT_NE(background, nullptr);
    // The place is set before the fault is held so the shown line carries that section's script
    // line; holding the fault clears the place, as checked below.
    dkernel_faultPlace.section = background;
    dkernel_holdFault("genBackground: something went wrong\n");
    EXPECT_TRUE(dkernel_faultHeld());
    EXPECT_EQ(shown, Strings{script + ":" + std::to_string(background->line) +
                             ": genBackground: something went wrong"});
    EXPECT_EQ(dkernel_faultPlace.section, nullptr);

    reload();
    EXPECT_FALSE(dkernel_faultHeld()) << "a clean reload lets the timeline go on";
    EXPECT_TRUE(shown.empty());
}

/* The render area as drawn at the paused time. */
static std::vector<unsigned char> paused_frame(void) {
    // Draws one frame at the current run time, then reads the render area as packed RGB rows;
    // alignment 1 keeps rows free of padding.
    process_sectionQueues();
    std::vector<unsigned char> rgb((size_t)glDriver.rttWidth * glDriver.rttHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, glDriver.rttWidth, glDriver.rttHeight, GL_RGB, GL_UNSIGNED_BYTE,
                 rgb.data());
    return rgb;
}

/* The default demo paused at 10 s, saved with a comment and a change to a
 * section that has not begun: the same picture again. */
TEST_F(ReloadTest, ASaveThatChangesNoSectionOnScreenShowsTheSamePausedFrame) {
    // The default script without its gl_ and sound lines, which are replaced by the test window's
    // own settings.
    std::ifstream in(DATA_DIR "/script.txt");
    std::string demo, line;
    while (std::getline(in, line))
        if (line.compare(0, 3, "gl_") != 0 && line.compare(0, 6, "sound ") != 0)
            demo += line + "\n";
    const std::string globals = "sound 0\ngl_width " + std::to_string(driver.width) +
                                "\ngl_height " + std::to_string(driver.height) +
                                "\ngl_rttWidth " + std::to_string(driver.rttWidth) +
                                "\ngl_rttHeight " + std::to_string(driver.rttHeight) +
                                "\ngl_fullscreen 0\n";
    dir.write("s.txt", globals + demo);
    // Start paused at 10 seconds.
    demoSystem.pausedGiven = demoSystem.atGiven = 1;
    demoSystem.atArg = 10.0f;
    ASSERT_TRUE(dkernel_loadWatched()) << ::testing::PrintToString(shown);
    ASSERT_TRUE(demoSystem.paused);
    std::vector<unsigned char> before = paused_frame();

    /* The last block's first param, a section far past 10 s. */
    std::string edited = globals + demo;
    // The last "\nparam "; adding its seven characters reaches the first value, which is replaced
    // up to the next space, so "\nparam 3 1 ..." becomes "\nparam 0.25 1 ...".
    size_t last = edited.rfind("\nparam ");
    ASSERT_NE(last, std::string::npos);
    size_t value = last + 7;
    edited.replace(value, edited.find(' ', value) - value, "0.25");
    // A leading comment line changes the script's text apart from the edit.
    dir.write("s.txt", "; saved again\n" + edited);
    reload();
    ASSERT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    EXPECT_EQ(demoSystem.runTime, 10.0f);
    std::vector<unsigned char> after = paused_frame();
    ASSERT_EQ(after.size(), before.size());
    size_t differ = 0;
    // One count for each pixel with any of its three channels changed.
    for (size_t i = 0; i < before.size(); i += 3)
        differ += before[i] != after[i] || before[i + 1] != after[i + 1] ||
                  before[i + 2] != after[i + 2];
    // Pixel count over 200: with a 256 by 256 area, 65536 / 200 gives at most 327 pixels.
    EXPECT_LE(differ, before.size() / 3 / 200) << "at most 0.5% of the pixels differ";
    // Fewer than half of the bytes are zero, so the frame is not left blank.
    EXPECT_LT(std::count(before.begin(), before.end(), 0), (long)before.size() / 2)
        << "a picture was drawn";
}

/* Every type's smallest section, saved fifty times with each section moved
 * to another layer (so that all of them load again), every fifth save with
 * a fault: what sections hold, the cache and the texture table stay as
 * after the first reload. */
TEST_F(ReloadTest, FiftyReloadsOfEveryTypeHoldNoMoreThanOne) {
    // Every type except loading, all on one layer; moving between layers 1 and 2 changes every
    // block, so each save loads every section again.
    auto every = [](int layer) {
        std::string blocks;
        for (const SmallestSection &r : smallest_sections())
            if (std::string(r.type) != "loading")
                blocks += smallest_block(r, 0, 10, layer);
        return blocks;
    };
    // Slots of the texture table that hold a texture.
    auto textures = [] {
        int used = 0;
        for (int i = 0; i < tex_number; i++)
            used += tex_array[i] != nullptr;
        return used;
    };
    save(every(1));
    ASSERT_TRUE(dkernel_loadWatched()) << ::testing::PrintToString(shown);
    save(every(2));
    reload();
    ASSERT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    // Baselines come from after the first reload, not the first load.
    const int held = kit_heldCount(), cached = cache_count(), used = textures();
    for (int i = 0; i < 50; i++) {
        // Saves 4, 9, ..., 49 (ten of them) carry an unknown variable; the layer alternates with i
        // % 2 either way.
        if (i % 5 == 4)
            save("no_such_variable 1\n" + every(1 + i % 2));
        else
            save(every(1 + i % 2));
        reload();
        // Faulty saves must show lines and clean ones none.
        ASSERT_EQ(shown.empty(), i % 5 != 4) << "save " << i;
    }
    // A last clean save on layer 2, the same layer as the baseline reload.
    save(every(2));
    reload();
    EXPECT_EQ(kit_heldCount(), held);
    EXPECT_EQ(cache_count(), cached);
    EXPECT_EQ(textures(), used);
}

} // namespace reload_test
