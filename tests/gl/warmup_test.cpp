/*
 * The loading warm-up: which sections it draws, in which order, at which
 * times and in which pass, that it puts back every piece of state it could
 * touch, and that the recorded frames of a real scene, and of every type
 * that takes part, are the same bytes with and without it.
 */
#include "kernel/warmup.h"

#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "player/mainloop.h"
#include "resources/texture.h"
#include "scene/random.h"
#include "sections/section_types.h"
#include "support/files.h"
#include "support/gl_fixture.h"
#include "support/recorder.h"
#include "support/section_kit.h"
#include "support/smallest_sections.h"
#include "support/temp_dir.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace warmup_test {

using Strings = std::vector<std::string>;

namespace {

static const TypeRow LOADING{"loading"}, FADER{"efxFader"}, RAY{"gen3DRay"},
    BACKGROUND{"genBackground"}, DRAW3DS{"genDraw3DS"}, SOUND{"genSound"};

class WarmUpTest : public GlTest {};

std::vector<float> floats_of(GLenum name, int count) {
    std::vector<float> values(count);
    glGetFloatv(name, values.data());
    return values;
}

/* What the warm-up must leave as it found it, from GL and the program. */
struct Snapshot {
    uint32_t seedX, seedY;
    std::vector<float> localTimes;
    float runTime, frameTime;
    Section *current;
    GLuint boundCache;
    GLint bound;
    bool depthTest, blend, texture2d, lighting;
    std::vector<float> colour, projection, modelview;
    GLint matrixMode;

    static Snapshot take() {
        Snapshot s;
        s.seedX = SEED_X;
        s.seedY = SEED_Y;
        for (Section *section = demoSystem.sectionList; section; section = section->next)
            s.localTimes.push_back(section->localTime);
        s.runTime = demoSystem.runTime;
        s.frameTime = demoSystem.frameTime;
        s.current = mySection;
        s.boundCache = tex_current;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        s.texture2d = glIsEnabled(GL_TEXTURE_2D);
        s.lighting = glIsEnabled(GL_LIGHTING);
        s.colour = floats_of(GL_CURRENT_COLOR, 4);
        s.projection = floats_of(GL_PROJECTION_MATRIX, 16);
        s.modelview = floats_of(GL_MODELVIEW_MATRIX, 16);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        return s;
    }
    void expect_same(const Snapshot &o) const {
        EXPECT_EQ(seedX, o.seedX);
        EXPECT_EQ(seedY, o.seedY);
        EXPECT_EQ(localTimes, o.localTimes);
        EXPECT_EQ(runTime, o.runTime);
        EXPECT_EQ(frameTime, o.frameTime);
        EXPECT_EQ(current, o.current);
        EXPECT_EQ(boundCache, o.boundCache);
        EXPECT_EQ(bound, o.bound);
        EXPECT_EQ(depthTest, o.depthTest);
        EXPECT_EQ(blend, o.blend);
        EXPECT_EQ(texture2d, o.texture2d);
        EXPECT_EQ(lighting, o.lighting);
        EXPECT_EQ(colour, o.colour);
        EXPECT_EQ(projection, o.projection);
        EXPECT_EQ(modelview, o.modelview);
        EXPECT_EQ(matrixMode, o.matrixMode);
    }
};

int messyTexture = -1;

/* A render that draws nothing but changes everything it can. */
void messy_render(void) {
    activeRecorder->log.push_back({"render", FADER, activeRecorder->labels.at(mySection),
                                   mySection->localTime, demoSystem.runTime});
    myRand();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    tex_bind(messyTexture);
    glMatrixMode(GL_PROJECTION);
    glTranslatef(1, 2, 3);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(30, 0, 0, 1);
    glMatrixMode(GL_TEXTURE);
}

TEST_F(WarmUpTest, DrawsTheNamedTypesOncePerStartByLayerAndPutsEverythingBack) {
    if (messyTexture < 0) {
        messyTexture = tex_new(2, 2, GL_RGB, 3);
        tex_upload(messyTexture);
    }
    Recorder rec;
    rec.add("L", LOADING, 0, 1);
    rec.add("Top", FADER, 0, 10, 9);
    rec.add("Model", DRAW3DS, 2, 10, 2);
    rec.add("Music", SOUND, 0, 10);  /* would start the music: not named */
    rec.add("Late", FADER, 4, 6, 2); /* same layer as Model, starts later: first */
    rec.add("Gone", FADER, -5, -1, 0);
    demoSystem.demo_start = 0;
    init_control_vars();
    init_sectionQueues();
    sectionFunction[FADER].render = messy_render;
    rec.clear();
    myRand();
    demoSystem.runTime = 0.25f;
    Snapshot before = Snapshot::take();

    dkernel_warmUp();

    /* Stretches open at 0, 2 and 4; each is drawn in its middle: up to the
     * next start or end of a named section (2, 4, 6). */
    EXPECT_EQ(rec.calls(),
              (Strings{"init:Top", "render:Top", "init:Model", "render:Model", "render:Top",
                       "init:Late", "render:Late", "render:Model", "render:Top"}));
    std::vector<float> localTimes, runTimes;
    for (const RecordedCall &call : rec.log)
        if (call.callback == "render") {
            localTimes.push_back(call.localTime);
            runTimes.push_back(call.runTime);
        }
    EXPECT_EQ(runTimes, (std::vector<float>{1, 3, 3, 5, 5, 5}));
    EXPECT_EQ(localTimes, (std::vector<float>{1, 1, 3, 1, 3, 5}));
    Snapshot::take().expect_same(before);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

/* Per listed call: whether a display list was being compiled. */
std::vector<bool> compiling;

/* A render, or warm hook, that logs and covers the render area in green. */
void green_frame(const char *callback) {
    activeRecorder->log.push_back({callback, mySection->type, activeRecorder->labels.at(mySection),
                                   mySection->localTime, demoSystem.runTime});
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    compiling.push_back(list != 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

void logged_fader_render(void) {
    activeRecorder->log.push_back({"render", FADER, activeRecorder->labels.at(mySection),
                                   mySection->localTime, demoSystem.runTime});
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    compiling.push_back(list != 0);
}

/* A recording and an export draw the direct types first, then the others
 * through display lists; live play draws every type directly, in one pass. */
TEST_F(WarmUpTest, RecordingsListAllButTheDirectTypesLivePlayDrawsEveryTypeDirectly) {
    struct Case {
        const char *name;
        bool record;
        const char *exportPath;
        Strings calls;
        std::vector<float> runTimes;
        std::vector<bool> compiling;
    };
    /* The direct pass: the fader's stretch 0-10. The listed pass: stretches
     * open at 1 and 2 and end at the next start or end among its own
     * sections (2, 4). The hook takes the render's place. */
    const Strings twoPasses = {"init:Top",    "render:Top", "init:Back", "render:Back",
                               "render:Back", "init:Ray",   "warm:Ray"};
    const Case cases[] = {
        {"recording", true, nullptr, twoPasses, {5, 1.5f, 3, 3}, {false, true, true, true}},
        {"export", false, "out.mp4", twoPasses, {5, 1.5f, 3, 3}, {false, true, true, true}},
        /* One pass: stretches open at 0, 1 and 2, each section by layer. */
        {"live",
         false,
         nullptr,
         {"init:Top", "render:Top", "init:Back", "render:Back", "render:Top", "render:Back",
          "init:Ray", "warm:Ray", "render:Top"},
         {0.5f, 1.5f, 1.5f, 3, 3, 3},
         {false, false, false, false, false, false}},
    };
    const char *exportPath = demoSystem.exportPath;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        rec.add("L", LOADING, 0, 1);
        rec.add("Top", FADER, 0, 10, 9);      /* drawn directly */
        rec.add("Back", BACKGROUND, 1, 5, 0); /* through a list when recording */
        rec.add("Ray", RAY, 2, 4, 3);         /* its warm hook */
        rec.add("Music", SOUND, 0, 10, 1);    /* neither trait nor hook */
        demoSystem.demo_start = 0;
        demoSystem.record = c.record;
        demoSystem.exportPath = c.exportPath;
        init_control_vars();
        init_sectionQueues();
        sectionFunction[FADER].render = logged_fader_render;
        sectionFunction[BACKGROUND].render = [] { green_frame("render"); };
        sectionFunction[RAY].warm = [] { green_frame("warm"); };
        rec.clear();
        compiling.clear();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Snapshot before = Snapshot::take();

        dkernel_warmUp();

        EXPECT_EQ(rec.calls(), c.calls);
        std::vector<float> runTimes;
        for (const RecordedCall &call : rec.log)
            if (call.callback != "init")
                runTimes.push_back(call.runTime);
        EXPECT_EQ(runTimes, c.runTimes);
        EXPECT_EQ(compiling, c.compiling);
        /* Drawn, not only compiled, into the one pixel the warm-up draws: it
         * is green, its neighbour as found. */
        EXPECT_EQ(kit_readPixel(0, 0), (Rgb{0, 255, 0}));
        EXPECT_EQ(kit_readPixel(1, 1), (Rgb{0, 0, 0}));
        Snapshot::take().expect_same(before);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    demoSystem.exportPath = exportPath;
}

/* "callback:section", and "@runTime" after every call but an init. */
Strings visits(const Recorder &rec) {
    Strings result;
    for (const RecordedCall &call : rec.log) {
        char at[32];
        snprintf(at, sizeof at, "@%g", call.runTime);
        result.push_back(call.callback + ":" + call.section + (call.callback == "init" ? "" : at));
    }
    return result;
}

void failing_check(void) {
    if (activeRecorder->labels.at(mySection) == "Bad")
        dkernel_error("bad");
}

/* Overlaps on several layers, equal starts and equal layers, a start before
 * demo_start, an empty section, one whose check fails (skipped, its start
 * still opens a moment): the moments, the sections at each in layer order
 * (within a layer the run queue's), and the passes, as the warm-up has always
 * visited them. */
TEST_F(WarmUpTest, VisitsTheSameMomentsAndSectionsInTheSameOrder) {
    struct Case {
        const char *name;
        bool record;
        Strings visits;
    };
    /* Stretches open at demo_start (Early's) and at 1, 3, 4, 5 and 7, each
     * drawn in its middle, up to the next start or end. */
    const Case cases[] = {
        {"live", false, {"init:Early",       "render:Early@0.75",
                         "init:B",           "render:B@1.5",
                         "init:A",           "render:A@1.5",
                         "init:C",           "render:C@1.5",
                         "render:Early@1.5", "init:D",
                         "render:D@3.25",    "render:B@3.25",
                         "render:A@3.25",    "render:C@3.25",
                         "init:E",           "render:E@3.25",
                         "render:D@4.5",     "render:B@4.5",
                         "render:A@4.5",     "render:C@4.5",
                         "init:F",           "render:F@5.5",
                         "init:I",           "render:I@5.5",
                         "render:D@5.5",     "init:G",
                         "render:G@5.5",     "render:A@5.5",
                         "render:F@7.5",     "render:I@7.5",
                         "render:A@7.5"}},
        /* The faders' pass, its stretches ending among faders only; then the
         * backgrounds'. */
        {"recording", true, {"init:Early",       "render:Early@0.75",
                             "init:B",           "render:B@1.5",
                             "init:A",           "render:A@1.5",
                             "init:C",           "render:C@1.5",
                             "render:Early@1.5", "render:B@3.25",
                             "render:A@3.25",    "render:C@3.25",
                             "init:E",           "render:E@3.25",
                             "init:F",           "render:F@6",
                             "render:A@6",       "render:F@8",
                             "render:A@8",       "init:D",
                             "render:D@3.5",     "render:D@4.5",
                             "init:I",           "render:I@5.5",
                             "render:D@5.5",     "init:G",
                             "render:G@5.5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        rec.add("L", LOADING, 0, 1);
        rec.add("A", FADER, 1, 10, 2);
        rec.add("B", FADER, 1, 5, 1);
        rec.add("C", FADER, 1, 5, 2);      /* A's start and layer */
        rec.add("D", BACKGROUND, 3, 7, 1); /* B's layer, listed when recording */
        rec.add("E", FADER, 3, 3.5f, 3);
        rec.add("F", FADER, 5, 9, 1); /* starts as B and C end */
        rec.add("G", BACKGROUND, 5, 6, 2);
        rec.add("Bad", BACKGROUND, 4, 8, 0); /* fails its check */
        rec.add("Early", FADER, -2, 2, 5);   /* opens its stretch at demo_start */
        rec.add("H", FADER, 7, 7, 4);        /* over as it starts */
        rec.add("I", BACKGROUND, 5, 9, 1);   /* F's start and layer */
        rec.add("Gone", FADER, -5, -1, 0);
        rec.add("Music", SOUND, 0, 10, 1);
        demoSystem.demo_start = 0.5f;
        demoSystem.record = c.record;
        init_control_vars();
        init_sectionQueues();
        sectionFunction[BACKGROUND].check = failing_check;
        rec.clear();

        dkernel_warmUp();

        EXPECT_EQ(visits(rec), c.visits);
    }
    demoSystem.record = 0;
}

/* ---------------------------------------------------------------------------
 * Same frames
 * ------------------------------------------------------------------------- */

/* Plays `frames` recorded frames of the script in `dir`, with or without the
 * warm-up, and returns the files' bytes. */
std::vector<std::string> record_frames(const TempDir &dir, bool warm, int frames) {
    std::string kept = get_current_dir_name();
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
    mkdir("video", 0777);
    GlDriver driver = glDriver;
    demoSystem.scriptPath = "s.txt";
    dkernel_loadScript();
    glDriver = driver; /* the fixture's window stays */
    /* Each recording is a run of its own: preloads draw their random
     * numbers again. */
    memset(sectionPreloaded, 0, sizeof sectionPreloaded);
    init_control_vars();
    init_sectionQueues();
    if (warm)
        dkernel_warmUp();
    init_timer();
    for (int i = 0; i < frames && !demoSystem.exitDemo; i++)
        dkernel_doExec();
    std::vector<std::string> files;
    for (int i = 0; i < frames; i++) {
        char name[32];
        snprintf(name, sizeof name, "video/%08d.tga", i);
        files.push_back(read_text(name));
        unlink(name);
    }
    EXPECT_EQ(chdir(kept.c_str()), 0);
    return files;
}

TEST_F(WarmUpTest, RecordedFramesAreTheSameBytesWithAndWithoutIt) {
    TempDir dir;
    const std::string data = DATA_DIR;
    std::string models = "string " + data + "/3ds/\n";
    dir.write("s.txt", "sound 0\nrecord 1\nrecord_fps 4\n"
                       "[loading]\nstart 0\nend 0.1\nparam 1 1 1 1\n"
                       "string " +
                           data +
                           "/images/loading_back.tga\n"
                           "string " +
                           data +
                           "/images/loading_front.tga\n"
                           "[genCamera]\nstart 0\nend 3\nlayer 1\nspline " +
                           data +
                           "/splines/orbit.spl\n"
                           "[genDraw3DS]\nstart 0\nend 3\nlayer 2\nparam 1 0 1 1 1 0.2 1 -1 0\n"
                           "string Mixed\n" +
                           models + "string knot.3ds\nspline " + data +
                           "/splines/knot.spl\n"
                           "[genDraw3DS]\nstart 1\nend 3\nlayer 3\nparam 2 1 0 0 0 1 1 -1 0\n"
                           "string Cell\n" +
                           models + "string column.3ds\nstring " + data +
                           "/3ds/cell.tga\n"
                           "spline " +
                           data +
                           "/splines/column.spl\n"
                           "[genDraw3DS]\nstart 1.5\nend 3\nlayer 3\nparam 1 0 1 1 1 1 1 2 3\n"
                           "string Environment\n" +
                           models + "string gem.3ds\nstring " + data + "/3ds/env.tga\nspline " +
                           data +
                           "/splines/gem.spl\n"
                           "[efxBlackWhite]\nstart 2\nend 3\nlayer 8\nparam 1 0\n"
                           "[efxFader]\nstart 0\nend 3\nlayer 9\nparam 0 0 0 1 1 1 1 0\n");
    std::vector<std::string> cold = record_frames(dir, false, 12);
    std::vector<std::string> warm = record_frames(dir, true, 12);
    ASSERT_EQ(cold.size(), warm.size());
    for (size_t i = 0; i < cold.size(); i++) {
        EXPECT_GT(cold[i].size(), 18u) << "frame " << i;
        EXPECT_TRUE(cold[i] == warm[i]) << "frame " << i;
    }
    /* the frames differ from each other: something was drawn */
    EXPECT_NE(cold[2], cold[10]);
}

/* Each type's smallest section alone, played with and without the warm-up:
 * a type whose warm-up frame left state behind (a ray's wandering shape, a
 * counter, a texture read before written) shows in the first frames. */
TEST_F(WarmUpTest, EveryTypeThatTakesPartRecordsTheSameFramesAfterIt) {
    int tried = 0;
    for (int type = 0; type < SECTION_TYPE_COUNT; type++) {
        Section probe = {};
        probe.type = type;
        if (!dkernel_warmsUp(&probe))
            continue;
        const SmallestSection &row = smallest_sections()[type];
        SCOPED_TRACE(row.type);
        TempDir dir;
        ASSERT_EQ(symlink(DATA_DIR, (dir.path + "/data").c_str()), 0);
        dir.write("s.txt", "sound 0\nrecord 1\nrecord_fps 10\n" + smallest_loading(0.01f) +
                               smallest_block(row, 0, 2, 1));
        std::vector<std::string> cold = record_frames(dir, false, 8);
        std::vector<std::string> warm = record_frames(dir, true, 8);
        ASSERT_EQ(cold.size(), warm.size());
        for (size_t i = 0; i < cold.size(); i++) {
            EXPECT_GT(cold[i].size(), 18u) << "frame " << i;
            EXPECT_TRUE(cold[i] == warm[i]) << "frame " << i;
        }
        tried++;
    }
    EXPECT_GE(tried, 15);
}

} // namespace

}  // namespace warmup_test
