/*
 * run_demo.h - the end-to-end kit: runs build/demoplayer as a user would, in
 * a temporary working directory, collects its exit status and both output
 * streams, and reads back the frames it recorded. Keys for its window are in
 * xkeys.h.
 */
#ifndef DEMO_TESTS_RUN_DEMO_H
#define DEMO_TESTS_RUN_DEMO_H

#include "support/pixels.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct DemoRun {
    int status = -1; /* exit status, 0 to 255; -1 when killed or timed out */
    bool timedOut = false;
    std::string out; /* standard output */
    std::string err; /* standard error */
};

/* A fresh working directory holding the debug font (data/fonts/font.tga,
 * linked to the repository's), removed with the object. */
class DemoDir {
  public:
    DemoDir();
    ~DemoDir();
    DemoDir(const DemoDir &) = delete;
    DemoDir &operator=(const DemoDir &) = delete;

    const std::string &path() const {
        return path_;
    }
    std::string file(const std::string &name) const {
        return path_ + "/" + name;
    }
    void write(const std::string &name, const std::string &content) const;
    void copyFixture(const std::string &fixture, const std::string &name) const;
    bool has(const std::string &name) const;

    /* Recorded frame `number`: its name, video/%08d.tga, and its picture
     * decoded by SDL_image (a test failure when it cannot be read). */
    std::string frameName(int number) const;
    Image frame(int number) const;
    /* The TGA files in `folder`, sorted by name. */
    std::vector<std::string> tgaFiles(const std::string &folder = "video") const;

    /* Runs from now on have files of at most `bytes` (RLIMIT_FSIZE); a
     * negative limit lifts it. */
    void limitFileSize(long bytes) {
        fileSizeLimit_ = bytes;
    }

    /* What the running program has written to standard error so far. */
    std::string errSoFar() const;

    /* Runs the program here. An empty script name runs it without argument. */
    DemoRun run(const std::string &script,
                const std::vector<std::pair<std::string, std::string>> &env = {},
                int timeoutSeconds = 60) const;
    DemoRun runArgs(const std::vector<std::string> &args,
                    const std::vector<std::pair<std::string, std::string>> &env = {},
                    int timeoutSeconds = 60) const;

    /* Runs the program and calls `driver` with its pid while it runs (to
     * type keys into its window, say); then waits for it to end. */
    DemoRun runDriven(const std::string &script, const std::function<void(pid_t)> &driver,
                      int timeoutSeconds = 60) const;
    DemoRun runDriven(const std::string &script,
                      const std::vector<std::pair<std::string, std::string>> &env,
                      const std::function<void(pid_t)> &driver, int timeoutSeconds = 60) const;
    /* The same with a whole argument list. */
    DemoRun runArgsDriven(const std::vector<std::string> &args,
                          const std::function<void(pid_t)> &driver, int timeoutSeconds = 60) const;

    /* Waits until the running program's standard error holds `text`; false
     * after `seconds`. */
    bool waitForError(const std::string &text, int seconds = 60) const;

  private:
    DemoRun launch(const std::vector<std::string> &args,
                   const std::vector<std::pair<std::string, std::string>> &env,
                   const std::function<void(pid_t)> *driver, int timeoutSeconds) const;
    DemoRun launchOnce(const std::vector<std::string> &args,
                       const std::vector<std::pair<std::string, std::string>> &env,
                       const std::function<void(pid_t)> *driver, int timeoutSeconds) const;
    std::string path_;
    long fileSizeLimit_ = -1;
};

/* Standard error without the line that names the section a fault stopped
 * the play in (`FILE:LINE: in [type], start S s:`), when it opens `err` in
 * that exact form; anything else is left as it is. For tests of a type's
 * messages, which stay the last line. */
std::string e2e_withoutPlace(const std::string &err);

/* Global lines for a small, fast, silent window. */
std::string e2e_windowed(void);

/* Global lines that record every frame at `fps` on the fixed clock, into the
 * video/ folder made in `dir`. */
std::string e2e_recording(const DemoDir &dir, float fps);

/* The demo time of recorded frame `n`: start + n / fps, as the recording
 * clock computes it. */
float e2e_recordedTime(float start, unsigned n, float fps);
/* The frames a recording from `start` draws up to and including the first
 * one past `end`: the frame that finds the timeline over is drawn too. */
unsigned e2e_recordedFramesUntil(float end, float fps, float start = 0.0f);

/* Writes the 3DS model `name` in `dir` with tools/write3ds.py from its JSON
 * description. */
void e2e_writeModel(const DemoDir &dir, const std::string &name, const std::string &json);

/* Standard output of a shell command (the paths in it are the test's own). */
std::string e2e_commandOutput(const std::string &command);

/* Polls `ready` until it holds, for at most `seconds`; whether it held. */
bool e2e_waitFor(const std::function<bool()> &ready, int seconds = 60);

/* A loading section block from `start` to `end`, with its two images written
 * into `dir` (a 4x4 grey and white picture). */
std::string e2e_loadingSection(const DemoDir &dir, float start, float end);

/* Plays one section `block` (its header, params and strings; start 0, end 1
 * are added) after a loading section, in a small silent window, from
 * `dir`; for the checks a type makes at load. */
DemoRun e2e_runSection(const DemoDir &dir, const std::string &block);

#endif
