/*
 * Replaces every section type with callbacks that log each kernel call into the active Recorder,
 * so tests can check which callbacks ran, for which section and at what times. The constructor
 * saves the registry rows and the preloaded flags, installs the logging rows, swaps the loading
 * clock for a stepped one and resets the demo state. Tests then add sections, drive frames with
 * frame() and read the log and the queues. The destructor puts everything back and frees the
 * sections. activeRecorder is the link the callbacks use, and it is null outside a Recorder's
 * lifetime.
 */
#include "sections/section_types.h"
#include "support/recorder.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

Recorder *activeRecorder;

// A null mySection, or a section not added through add, is logged as "?"; localTime is 0 when no
// section is current.
static void record(const char *callback, int row) {
    if (!activeRecorder)
        return;
    std::string label = "?";
    auto found = activeRecorder->labels.find(mySection);
    if (found != activeRecorder->labels.end())
        label = found->second;
    activeRecorder->log.push_back(
        {callback, row, label, mySection ? mySection->localTime : 0.0f, demoSystem.runTime});
}

// The registry callbacks take no arguments, so each row gets its own instance with the row number
// built in.
template <int Row> static void rec_preload() {
    record("preload", Row);
}
template <int Row> static void rec_load() {
    record("load", Row);
}
template <int Row> static void rec_init() {
    record("init", Row);
}
template <int Row> static void rec_render() {
    record("render", Row);
}
template <int Row> static void rec_end() {
    record("end", Row);
}

static uint32_t recorderTicks;
// Each reading moves the clock on by msPerStep, so with 40 the readings go 40, 80, 120; without a
// Recorder the clock stands still. The counter is never reset, so it carries on from one Recorder
// to the next.
static uint32_t recorder_ticks(void) {
    recorderTicks += activeRecorder ? activeRecorder->msPerStep : 0;
    return recorderTicks;
}

template <size_t... Rows> static void install(std::index_sequence<Rows...>) {
    ((sectionFunction[Rows].preload = rec_preload<Rows>), ...);
    ((sectionFunction[Rows].load = rec_load<Rows>), ...);
    ((sectionFunction[Rows].init = rec_init<Rows>), ...);
    ((sectionFunction[Rows].render = rec_render<Rows>), ...);
    ((sectionFunction[Rows].end = rec_end<Rows>), ...);
    /* The real types' checks, catch-ups and warm-up hooks read records that recorded
     * sections do not have. */
    ((sectionFunction[Rows].check = nullptr), ...);
    ((sectionFunction[Rows].catchUp = nullptr), ...);
    ((sectionFunction[Rows].warm = nullptr), ...);
    ((sectionFunction[Rows].prefetch = nullptr), ...);
}

Recorder::Recorder() {
    // The real rows are copied before install overwrites them; realRow and the destructor read
    // this copy.
    memcpy(saved_, sectionFunction, sizeof saved_);
    install(std::make_index_sequence<SECTION_TYPE_COUNT>());
    activeRecorder = this;
    /* The recording types are preloaded afresh, as in a run of their own. */
    memcpy(savedPreloaded_, sectionPreloaded, sizeof savedPreloaded_);
    memset(sectionPreloaded, 0, sizeof sectionPreloaded);
    savedTicks_ = dkernel_loadingTicks;
    dkernel_loadingTicks = recorder_ticks;
    demoSystem.sectionList = nullptr;
    demoSystem.readyQueue = nullptr;
    demoSystem.runQueue = nullptr;
    demoSystem.demo_start = 0.0f;
    demoSystem.demo_end = 0.0f;
    demoSystem.record_fps = 25.0f;
    demoSystem.bpm = 0.0f;
    demoSystem.beat_offset = 0.0f;
    demoSystem.record = 0;
    demoSystem.loop = 0;
    demoSystem.fps = 0;
    demoSystem.timing = 0;
    demoSystem.sound = 0;
    demoSystem.exitDemo = 0;
    mySection = nullptr;
}

Recorder::~Recorder() {
    memcpy(sectionFunction, saved_, sizeof saved_);
    memcpy(sectionPreloaded, savedPreloaded_, sizeof savedPreloaded_);
    activeRecorder = nullptr;
    dkernel_loadingTicks = savedTicks_;
    // The queues are emptied before the sections below are freed, so the demo state keeps no
    // pointer to them.
    demoSystem.sectionList = nullptr;
    demoSystem.readyQueue = nullptr;
    demoSystem.runQueue = nullptr;
    mySection = nullptr;
    for (Section *section : owned_)
        free(section);
}

Section *Recorder::add(const std::string &label, int type, float start, float end, int layer) {
    // calloc leaves next, the queue links and every other field zero.
    Section *section = (Section *)calloc(1, sizeof(Section));
    section->type = type;
    section->start = start;
    section->end = end;
    section->duration = end - start;
    section->layer = layer;
    // Appending at the tail keeps sectionList in the order add was called.
    if (!demoSystem.sectionList) {
        demoSystem.sectionList = section;
    } else {
        Section *last = demoSystem.sectionList;
        while (last->next)
            last = last->next;
        last->next = section;
    }
    labels[section] = label;
    owned_.push_back(section);
    return section;
}

std::vector<std::string> Recorder::calls(const std::string &only) const {
    std::vector<std::string> result;
    for (const RecordedCall &call : log)
        if (only.empty() || call.callback == only)
            result.push_back(call.callback + ":" + call.section);
    return result;
}

std::vector<std::string> Recorder::readyOrder() const {
    std::vector<std::string> result;
    // labels.at throws std::out_of_range for a queued section that was not added through this
    // Recorder.
    for (Section *s = demoSystem.readyQueue; s; s = s->readyNext)
        result.push_back(labels.at(s));
    return result;
}

std::vector<std::string> Recorder::runOrder() const {
    std::vector<std::string> result;
    for (Section *s = demoSystem.runQueue; s; s = s->runNext)
        result.push_back(labels.at(s));
    return result;
}

void Recorder::clear() {
    log.clear();
}

void Recorder::frame(float runTime, float frameTime) {
    demoSystem.runTime = runTime;
    demoSystem.frameTime = frameTime;
    process_sectionQueues();
}
