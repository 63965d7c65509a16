/*
 * recorder.h - swaps every row of the section registry for callbacks that
 * log what the kernel calls, on which row and section, and when.
 */
#ifndef DEMO_TESTS_RECORDER_H
#define DEMO_TESTS_RECORDER_H

#include "kernel/registry.h"
#include "sections/section_types.h"

#include <map>
#include <string>
#include <vector>

/* A row of the registry named by its type, found when used: the table
 * reaches the kernel in main, after static initialisation. */
struct TypeRow {
    const char *name;
    operator int() const { return getSectionByName(name); }
};

struct RecordedCall {
    std::string callback; /* preload, load, init, render, end */
    int row;              /* registry row that was called */
    std::string section;  /* label of mySection at the call */
    float localTime;
    float runTime;
};

class Recorder {
  public:
    Recorder();  /* swaps the registry and clears the demo state */
    ~Recorder(); /* puts the registry back */

    /* Appends a zero-filled section to the script-order list. */
    Section *add(const std::string &label, int type, float start, float end, int layer = 0);

    /* "callback:section" for every call, optionally only one callback kind. */
    std::vector<std::string> calls(const std::string &only = "") const;
    std::vector<std::string> readyOrder() const;
    std::vector<std::string> runOrder() const;
    void clear();

    std::vector<RecordedCall> log;
    std::map<const Section *, std::string> labels;

    /* The loading screen's clock moves on by this many milliseconds at each
     * reading: by default every step is slow enough to be shown. */
    uint32_t msPerStep = 40;

    /* Runs one frame at `runTime` with step `frameTime`, as the main loop does. */
    void frame(float runTime, float frameTime);

    /* The row of `type` as it was before the swap. */
    const SectionType &realRow(int type) const { return saved_[type]; }

  private:
    SectionType saved_[SECTION_TYPE_COUNT];
    bool savedPreloaded_[SECTION_TYPE_MAX];
    uint32_t (*savedTicks_)(void);
    std::vector<Section *> owned_;
};

extern Recorder *activeRecorder;

#endif
