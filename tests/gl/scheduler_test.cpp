/*
 * The scheduler on a real window: recording callbacks replace every registry
 * row, so each test sees exactly which callbacks ran, in which order, with
 * which local time.
 */
#include "kernel/registry.h"
#include "resources/spline.h"
#include "sections/section_types.h"
#include "support/fatal.h"
#include "support/gl_fixture.h"
#include "support/recorder.h"

#include <SDL.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace scheduler_test {

using Strings = std::vector<std::string>;

// Each constant is built from a section type's name and then serves wherever a row number is
// needed: as an index into sectionFunction, in comparisons with row numbers and as the type handed
// to Recorder::add.
static const TypeRow LOADING{"loading"}, QUIETGLASS{"quietglass"}, FADER{"efxFader"},
    CAMERA{"genCamera"}, SOUND{"genSound"};

// The kernel's table must be the sections table itself, with one row per section type. Every row
// must have all five callbacks and be found again by its own name. Exactly one type may be the
// loading screen, and dkernel_loadingType must return that row.
TEST(Registry, TheKernelHoldsTheSectionsTableEveryRowFoundByItsNameWithEveryCallback) {
    ASSERT_EQ(sectionFunction, sectionTypes);
    ASSERT_EQ(sectionTypeCount, (int)SECTION_TYPE_COUNT);
    int loadingScreens = 0;
    for (int row = 0; row < sectionTypeCount; row++) {
        const SectionType &type = sectionFunction[row];
        SCOPED_TRACE(type.name);
        // If a lookup lands on another row, two rows share this name.
        EXPECT_EQ(getSectionByName(type.name), row) << "names are unique";
        EXPECT_TRUE(type.preload && type.load && type.init && type.render && type.end);
        if (type.traits & SECTION_LOADING_SCREEN)
            loadingScreens++;
    }
    EXPECT_EQ(loadingScreens, 1);
    EXPECT_EQ(sectionFunction[dkernel_loadingType()].traits & SECTION_LOADING_SCREEN,
              (unsigned)SECTION_LOADING_SCREEN);
    // "efxfader" differs from the real name "efxFader" only in case, so the lookup is
    // case-sensitive. The empty name matches no row.
    EXPECT_EQ(getSectionByName("efxfader"), -1);
    EXPECT_EQ(getSectionByName(""), -1);
}

class SchedulerTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // Events already queued, such as the window's own, are dropped here so that the polls made
        // during loading start from an empty queue.
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    // Per the file's opening comment, the recorder's callbacks stand in for every registry row, so
    // its log holds each call with its row, section label and local time.
    Recorder rec;
};

// Y and L both start at 0, and Y was added later, so Y comes first. Z and X both start at 5, and Z
// was added later, so Z comes before X.
TEST_F(SchedulerTest, EqualStartsPutTheLaterSectionFirst) {
    rec.add("L", LOADING, 0, 1);
    rec.add("X", FADER, 5, 10);
    rec.add("Y", FADER, 0, 10);
    rec.add("Z", FADER, 5, 10);
    init_sectionQueues();
    EXPECT_EQ(rec.readyOrder(), (Strings{"Y", "L", "Z", "X"}));
}

TEST_F(SchedulerTest, LoadingSequenceRunsInItsFixedOrder) {
    rec.add("A", CAMERA, 2, 10);
    rec.add("L", LOADING, 0, 1);
    rec.add("B", FADER, 1, 10);
    rec.add("C", CAMERA, 0, 10);
    // Out has an end of 0, so it is never in range. As a result genSound is never preloaded and
    // Out is never loaded.
    rec.add("Out", SOUND, 20, 0); /* no end line: never in range */
    init_sectionQueues();

    /* Preloads belong to the type: mySection stays on the loading section. */
    EXPECT_EQ(rec.calls(), (Strings{
                               "preload:L",
                               "load:L",
                               "init:L", /* the loader itself */
                               "preload:L",
                               "render:L", /* efxFader (row 3) */
                               "preload:L",
                               "render:L", /* genCamera (row 13) */
                               "load:C",
                               "render:L", /* ready order: C, L, B, A */
                               "load:L",
                               "render:L",
                               "load:B",
                               "render:L",
                               "load:A",
                               "render:L",
                               "end:L",
                           }));
    Strings preloadRows;
    for (const RecordedCall &call : rec.log)
        if (call.callback == "preload")
            preloadRows.push_back(sectionFunction[call.row].name);
    // The label stays on L for every preload, so only the logged row shows which type was
    // preloaded. Only the types of played sections appear here.
    EXPECT_EQ(preloadRows, (Strings{"loading", "efxFader", "genCamera"}));
    // The loader's own type counts among the three types, and L counts among the four loaded
    // sections. The six render:L calls above follow the six steps: two type preloads and four
    // loads.
    EXPECT_EQ(demoSystem.loadTypeCount, 3);
    EXPECT_EQ(demoSystem.loadSectionCount, 4);
    EXPECT_EQ(demoSystem.loadDone, 6);
    // L was added second, so it is sectionList->next. Once loading is over, mySection is still
    // left on the loader.
    EXPECT_EQ(mySection, demoSystem.sectionList->next);
}

/* The screen is redrawn after a step only 40 ms or more after the last one
 * it showed; the first step is always shown, and the last state once before
 * the timeline when its own step was skipped. A recording shows every step. */
TEST_F(SchedulerTest, LoadingScreenSkipsRedrawsWithin40MsOfTheLastOne) {
    struct Case {
        const char *name;
        uint32_t msPerStep;
        int record;
        Strings calls;
    };
    // With 25 ms a step, one step gives a gap of 25 ms, which is too short, and two steps give 50
    // ms, so every other step is drawn. At 39 ms the gaps are 39 and 78, with the same result. At
    // 40 ms every gap reaches the limit, so no closing redraw is needed. When the last step is
    // skipped, one render:L still comes before end:L.
    const Case cases[] = {
        {"a clock that stands still: the first step and the end",
         0,
         0,
         {"preload:L", "render:L", "preload:L", "load:C", "load:L", "load:B", "load:A", "render:L",
          "end:L"}},
        {"25 ms a step: every other step, then the end",
         25,
         0,
         {"preload:L", "render:L", "preload:L", "load:C", "render:L", "load:L", "load:B",
          "render:L", "load:A", "render:L", "end:L"}},
        {"39 ms a step: still every other step",
         39,
         0,
         {"preload:L", "render:L", "preload:L", "load:C", "render:L", "load:L", "load:B",
          "render:L", "load:A", "render:L", "end:L"}},
        {"40 ms a step: every step, nothing after",
         40,
         0,
         {"preload:L", "render:L", "preload:L", "render:L", "load:C", "render:L", "load:L",
          "render:L", "load:B", "render:L", "load:A", "render:L", "end:L"}},
        {"recording, with a clock that stands still: every step",
         0,
         1,
         {"preload:L", "render:L", "preload:L", "render:L", "load:C", "render:L", "load:L",
          "render:L", "load:B", "render:L", "load:A", "render:L", "end:L"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder steps;
        steps.msPerStep = c.msPerStep;
        demoSystem.record = c.record;
        steps.add("A", CAMERA, 2, 10);
        steps.add("L", LOADING, 0, 1);
        steps.add("B", FADER, 1, 10);
        steps.add("C", CAMERA, 0, 10);
        init_sectionQueues();
        Strings calls = steps.calls();
        /* The loader's own preload, load and init come first, unshown. */
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(Strings(calls.begin() + 3, calls.end()), c.calls);
        // demoSystem is shared by every test in the program, so recording is switched off again
        // before the next case.
        demoSystem.record = 0;
    }
}

TEST_F(SchedulerTest, PreloadsThatRanAreMarkedSoThatARepeatRunsTheOthersOnce) {
    // sectionPreloaded is global. It is saved and then cleared so that this run starts with no
    // type marked, and it is put back at the end for the other tests.
    bool saved[SECTION_TYPE_COUNT];
    std::copy(sectionPreloaded, sectionPreloaded + SECTION_TYPE_COUNT, saved);
    std::fill(sectionPreloaded, sectionPreloaded + SECTION_TYPE_COUNT, false);
    rec.add("L", LOADING, 0, 1);
    rec.add("F", FADER, 0, 10);
    init_sectionQueues();
    for (int type = 0; type < SECTION_TYPE_COUNT; type++)
        EXPECT_EQ(sectionPreloaded[type], type == LOADING || type == FADER) << type;

    rec.clear();
    // efxFader is already marked, so it gives no call. genCamera runs once and is marked, so the
    // repeat is skipped: one log entry in all.
    dkernel_preloadOnce(FADER);
    dkernel_preloadOnce(CAMERA);
    dkernel_preloadOnce(CAMERA);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].callback, "preload");
    EXPECT_EQ(rec.log[0].row, CAMERA);
    std::copy(saved, saved + SECTION_TYPE_COUNT, sectionPreloaded);
}

TEST_F(SchedulerTest, LoadingSectionOutsideThePlayedRangeStillServesTheLoading) {
    // A demo_start of 5 puts L (0 to 1) outside the played range, yet L still preloads, loads,
    // inits and renders the progress. Only A is counted among the loaded types and sections and is
    // queued.
    demoSystem.demo_start = 5;
    rec.add("L", LOADING, 0, 1);
    rec.add("A", FADER, 0, 10);
    init_sectionQueues();
    EXPECT_EQ(rec.calls(), (Strings{"preload:L", "load:L", "init:L", "preload:L", "render:L",
                                    "load:A", "render:L", "end:L"}));
    EXPECT_EQ(demoSystem.loadTypeCount, 1);
    EXPECT_EQ(demoSystem.loadSectionCount, 1);
    EXPECT_EQ(rec.readyOrder(), (Strings{"A"}));
}

TEST_F(SchedulerTest, MissingLoadingSectionStops) {
    rec.add("A", FADER, 0, 10);
    // fatal_message runs the callable and returns the message it stopped with.
    EXPECT_EQ(fatal_message([] { init_sectionQueues(); }), "Script: loading section is not found");
}

TEST_F(SchedulerTest, PlayedRangeFollowsDemoStartAndEnd) {
    // With a range of 12.5 to 30, Early (ending at 10), AtEnd (starting at 30), NoEnd (end 0) and
    // L (0 to 1) all fall outside it. Only Across and Inside are queued, in order of start.
    demoSystem.demo_start = 12.5f;
    demoSystem.demo_end = 30;
    rec.add("L", LOADING, 0, 1);
    rec.add("Early", FADER, 0, 10);      /* ends before demo_start */
    rec.add("Across", FADER, 0, 20);     /* started before demo_start */
    rec.add("AtEnd", FADER, 30, 40);     /* starts at demo_end */
    rec.add("Inside", FADER, 29.9f, 40); /* starts before demo_end */
    rec.add("NoEnd", FADER, 0, 0);       /* no end line */
    init_sectionQueues();
    EXPECT_EQ(rec.readyOrder(), (Strings{"Across", "Inside"}));
}

/* The prefetch runs before anything loads: for the played sections of the
 * types that have one, in script order, with mySection set and put back. */
TEST_F(SchedulerTest, PrefetchRunsForThePlayedSectionsInScriptOrder) {
    demoSystem.demo_start = 12.5f;
    demoSystem.demo_end = 30;
    rec.add("L", LOADING, 0, 1);
    rec.add("Inside", SOUND, 20, 40);
    rec.add("Early", SOUND, 0, 10); /* ends before demo_start */
    rec.add("Fader", FADER, 0, 20); /* a type without the hook */
    rec.add("Across", SOUND, 0, 20);
    rec.add("AtEnd", SOUND, 30, 40); /* starts at demo_end */
    // Only the SOUND row gets the hook. It logs mySection's label, which shows that mySection
    // points at each section in turn.
    sectionFunction[SOUND].prefetch = [] {
        activeRecorder->log.push_back(
            {"prefetch", SOUND, activeRecorder->labels.at(mySection), 0, 0});
    };
    Section *current = rec.add("Current", FADER, 50, 60);
    mySection = current;
    dkernel_prefetch();
    // Inside comes before Across even though Across starts earlier, so the prefetch follows script
    // order, not start order. Early and AtEnd are outside the range, and Fader's type has no hook.
    EXPECT_EQ(rec.calls(), (Strings{"prefetch:Inside", "prefetch:Across"}));
    EXPECT_EQ(mySection, current);
}

TEST_F(SchedulerTest, LateStartGivesTheWholeLeadAsLocalTime) {
    demoSystem.demo_start = 12.5f;
    rec.add("L", LOADING, 0, 1);
    rec.add("A", SOUND, 0, 20);
    init_sectionQueues();
    rec.clear();
    // A started at 0, so at 12.5 the whole 12.5 s lead goes into both init and the first render.
    // The frame's step of 0 takes nothing off.
    rec.frame(12.5f, 0.0f);
    ASSERT_EQ(rec.calls(), (Strings{"init:A", "render:A"}));
    EXPECT_FLOAT_EQ(rec.log[0].localTime, 12.5f);
    EXPECT_FLOAT_EQ(rec.log[1].localTime, 12.5f);
    rec.frame(12.6f, 0.1f);
    EXPECT_FLOAT_EQ(rec.log.back().localTime, 12.6f);
}

TEST_F(SchedulerTest, LocalTimeStartsAtTheFramesLeadAndGrowsByEachStep) {
    rec.add("L", LOADING, 0, 0.5f);
    rec.add("A", FADER, 1, 5);
    init_sectionQueues();
    rec.clear();
    rec.frame(0.9f, 0.1f);
    EXPECT_EQ(rec.calls("init"), Strings{"init:L"});
    rec.clear();
    rec.frame(1.05f, 0.15f);
    ASSERT_EQ(rec.calls(), (Strings{"init:A", "render:A"}));
    // The frame at 1.05 with a step of 0.15 gives init the previous frame's time, 1.05 - 0.15 =
    // 0.9, less A's start at 1: -0.1. The render gets 0.05.
    EXPECT_FLOAT_EQ(rec.log[0].localTime, 1.05f - 1.0f - 0.15f); /* at init */
    EXPECT_FLOAT_EQ(rec.log[1].localTime, 1.05f - 1.0f);         /* first render */
    rec.frame(1.25f, 0.2f);
    EXPECT_FLOAT_EQ(rec.log.back().localTime, 0.25f);
}

TEST_F(SchedulerTest, SectionPassedWithinOneFrameGetsInitAndEndButNoRender) {
    rec.add("L", LOADING, 0, 0.1f);
    rec.add("A", FADER, 2, 3);
    rec.add("B", FADER, 0, 10);
    init_sectionQueues();
    rec.frame(1.9f, 0.1f);
    rec.clear();
    // A (2 to 3) begins and ends between 1.9 and 3.1. It is inited and ended in the same frame
    // without a render. L had already ended at 0.1.
    rec.frame(3.1f, 1.2f);
    EXPECT_EQ(rec.calls(), (Strings{"init:A", "end:A", "render:B"}));
}

TEST_F(SchedulerTest, FrameAtTheEndTimeStillRendersAndTheNextEnds) {
    rec.add("L", LOADING, 0, 0.1f);
    rec.add("A", FADER, 0, 3);
    rec.add("B", FADER, 0, 10);
    init_sectionQueues();
    rec.frame(0, 0);
    rec.clear();
    // At exactly its end time of 3.0, A still renders, while L (ended at 0.1) is retired first,
    // before the renders.
    rec.frame(3.0f, 0.5f);
    EXPECT_EQ(rec.calls(), (Strings{"end:L", "render:A", "render:B"}));
    rec.clear();
    // Once time is past 3.0, A is ended, and only B is left running.
    rec.frame(3.01f, 0.01f);
    EXPECT_EQ(rec.calls(), (Strings{"end:A", "render:B"}));
    EXPECT_EQ(rec.runOrder(), Strings{"B"});
}

TEST_F(SchedulerTest, RunQueueOrdersByLayerWithTheLaterStartedBeneath) {
    rec.add("L", LOADING, 0, 0.1f, -5);
    rec.add("P", FADER, 0, 10, 1);
    rec.add("Q", FADER, 0, 10, 1);
    rec.add("Top", FADER, 0, 10, 9);
    rec.add("Low", FADER, 0, 10, -2);
    rec.add("Late", FADER, 5, 10, 1);
    init_sectionQueues();
    // The run queue sorts by ascending layer, so L (-5) comes first, then Low (-2), then P and Q
    // (1), then Top (9).
    rec.frame(0, 0);
    /* Equal start and layer: script order (Q starts first, P then passes it). */
    EXPECT_EQ(rec.runOrder(), (Strings{"L", "Low", "P", "Q", "Top"}));
    rec.clear();
    // Late shares layer 1 with P and Q but started later, so it is placed beneath them. L had
    // ended at 0.1, so it is no longer rendered.
    rec.frame(5, 5);
    EXPECT_EQ(rec.calls("render"),
              (Strings{"render:Low", "render:Late", "render:P", "render:Q", "render:Top"}));
}

TEST_F(SchedulerTest, LastRetirementStillDrawsThenRaisesTheExitFlag) {
    rec.add("L", LOADING, 0, 1);
    init_sectionQueues();
    rec.frame(0.5f, 0.5f);
    EXPECT_FALSE(demoSystem.exitDemo);
    rec.clear();
    // Retiring the last running section sets exitDemo in that same frame.
    rec.frame(1.5f, 1.0f);
    EXPECT_EQ(rec.calls(), Strings{"end:L"});
    EXPECT_TRUE(demoSystem.exitDemo);
}

TEST_F(SchedulerTest, DemoEndRaisesTheExitFlagOnceTimePassesIt) {
    demoSystem.demo_end = 30;
    rec.add("L", LOADING, 0, 100);
    rec.add("AtEnd", FADER, 30, 40);
    init_sectionQueues();
    // A frame at exactly demo_end does not yet exit. The next frame, past 30, still renders L and
    // then sets exitDemo. AtEnd starts at demo_end, so it never plays.
    rec.frame(30.0f, 0.1f);
    EXPECT_FALSE(demoSystem.exitDemo);
    rec.frame(30.05f, 0.05f);
    EXPECT_EQ(rec.calls("render").back(), "render:L");
    EXPECT_TRUE(demoSystem.exitDemo);
}

TEST_F(SchedulerTest, RestartRebuildsTheReadyQueueWithoutCallbacks) {
    demoSystem.demo_start = 1;
    rec.add("L", LOADING, 0, 0.5f);
    rec.add("A", FADER, 0, 10);
    rec.add("B", FADER, 2, 10);
    init_sectionQueues();
    rec.frame(1, 0);
    rec.frame(3, 2);
    // B started later than A on the same layer, so B lies beneath A.
    ASSERT_EQ(rec.runOrder(), (Strings{"B", "A"}));
    rec.clear();

    // The queues are emptied by hand before the rebuild. loop_sectionQueues must then refill the
    // ready queue by start without calling anything, and clear every run link and local time.
    demoSystem.readyQueue = demoSystem.runQueue = nullptr;
    loop_sectionQueues();
    EXPECT_TRUE(rec.log.empty());
    // L ends at 0.5, before demo_start, so it is left out. A (0) comes before B (2).
    EXPECT_EQ(rec.readyOrder(), (Strings{"A", "B"}));
    for (Section *s = demoSystem.sectionList; s; s = s->next) {
        EXPECT_EQ(s->runNext, nullptr);
        EXPECT_EQ(s->runPrev, nullptr);
        EXPECT_EQ(s->localTime, 0.0f);
    }
}

TEST_F(SchedulerTest, FrameClearsTheCameraAndLeavesMySectionOnTheLastCalled) {
    rec.add("L", LOADING, 0, 10);
    init_sectionQueues();
    // Any non-null pointer will do here. The check is only that the frame sets it back to null.
    demoSystem.camera = reinterpret_cast<Camera *>(&rec);
    rec.frame(0, 0);
    EXPECT_EQ(demoSystem.camera, nullptr);
}

/* Quits during loading end the program at once with status 0; the remaining
 * loads never run. Checked in a child process. */
static SDL_Event pendingEvent;

// This runs in the child process. Exit status 3 means that loading ran to its end, while status 0
// comes from the quit handling.
static void load_then_quit(SDLKey key, bool quitEvent) {
    gltest_open();
    Recorder rec;
    rec.add("L", LOADING, 0, 1);
    rec.add("A", QUIETGLASS, 0, 10);
    rec.add("B", QUIETGLASS, 1, 10);
    // pendingEvent is file-static, so the preload callback can reach it without capturing
    // anything. It is zeroed so that no field is left from an earlier use.
    pendingEvent = SDL_Event{};
    if (quitEvent) {
        pendingEvent.type = SDL_QUIT;
    } else {
        pendingEvent.type = SDL_KEYDOWN;
        pendingEvent.key.keysym.sym = key;
    }
    sectionFunction[QUIETGLASS].load = [] {
        fprintf(stderr, "load:%s\n", activeRecorder->labels[mySection].c_str());
    };
    /* The window's own events (mapping, focus) may still be queued: the
     * request goes in alone, so that the poll after the preload takes it. */
    sectionFunction[QUIETGLASS].preload = [] {
        fprintf(stderr, "preload:quietglass\n");
        SDL_Event stale;
        while (SDL_PollEvent(&stale)) {
        }
        // Pushed during the quietglass preload, the request is taken by the poll that follows this
        // step, before either load runs.
        SDL_PushEvent(&pendingEvent);
    };
    init_sectionQueues();
    fprintf(stderr, "loading finished\n");
    exit(3);
}

TEST(SchedulerDeathTest, EscapeDuringThePreloadPassEndsWithStatusZero) {
    // With the threadsafe style, the child re-runs the test program for this test alone, so it
    // opens its own window.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // stderr must hold the preload line and nothing else. Neither load ran, and "loading finished"
    // was never reached.
    EXPECT_EXIT(load_then_quit(SDLK_ESCAPE, false), testing::ExitedWithCode(0),
                "^preload:quietglass\n$");
}

TEST(SchedulerDeathTest, OtherKeysDoNotStopTheLoading) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With an ordinary key, both loads print and loading finishes, so the child ends through
    // exit(3).
    EXPECT_EXIT(load_then_quit(SDLK_a, false), testing::ExitedWithCode(3),
                "load:A\nload:B\nloading finished");
}

TEST(SchedulerDeathTest, QuitRequestDuringLoadingEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(load_then_quit(SDLK_UNKNOWN, true), testing::ExitedWithCode(0),
                "^preload:quietglass\n$");
}

TEST_F(SchedulerTest, SplinesOfPlayedSectionsLoadWithEvenlySpacedKeys) {
    char path[] = "/tmp/scheduler-spline-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // There are three keys and a duration of 4, so the keys are spaced 4 / 2 = 2 apart, at 0, 2
    // and 4.
    const char keys[] = "0 0 0\n10 0 0\n10 10 0\n";
    ASSERT_EQ(write(fd, keys, sizeof keys - 1), (ssize_t)(sizeof keys - 1));
    close(fd);
    char single[] = "/tmp/scheduler-single-XXXXXX";
    fd = mkstemp(single);
    ASSERT_EQ(write(fd, "1 2\n", 4), 4);
    close(fd);

    rec.add("L", LOADING, 0, 1);
    Section *a = rec.add("A", CAMERA, 0, 10);
    a->splineCount = 2;
    a->splineFiles[0] = path;
    a->splineDurations[0] = 4.0f;
    a->splineFiles[1] = single;
    a->splineDurations[1] = 9.0f;
    // Out's end of 0 keeps it out of the played range, so its spline path is never opened and its
    // slot stays null.
    Section *outside = rec.add("Out", CAMERA, 0, 0);
    outside->splineCount = 1;
    outside->splineFiles[0] = (char *)"/nonexistent/never-read.spl";
    init_sectionQueues();

    ASSERT_NE(a->splines[0], nullptr);
    EXPECT_EQ(a->splines[0]->duration, 4.0f);
    ASSERT_EQ(a->splines[0]->keyCount, 3);
    EXPECT_EQ(a->splines[0]->keys[0].time, 0.0f);
    EXPECT_EQ(a->splines[0]->keys[1].time, 2.0f);
    EXPECT_EQ(a->splines[0]->keys[2].time, 4.0f);
    // A file with a single key gives one key at time 0, whatever the duration.
    ASSERT_EQ(a->splines[1]->keyCount, 1);
    EXPECT_EQ(a->splines[1]->keys[0].time, 0.0f);
    EXPECT_EQ(outside->splines[0], nullptr);
    unlink(path);
    unlink(single);
}

}  // namespace scheduler_test
