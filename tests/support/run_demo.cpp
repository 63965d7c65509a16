/*
 * run_demo.cpp - the end-to-end kit: the program run in a scratch folder,
 * the frames it recorded, the scripts' common blocks (see run_demo.h).
 */
#include "support/run_demo.h"

#include "support/files.h"
#include "support/pattern.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

DemoDir::DemoDir() {
    char pattern[] = "/tmp/demoplayer-e2e-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the directory's real name;
    // failure throws, as does failing to make data/fonts or the symlink.
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    /* The player loads the debug font at start-up and cannot run without it. */
    std::string fonts = path_ + "/data/fonts";
    std::string command = "mkdir -p '" + fonts + "'";
    if (system(command.c_str()) != 0 ||
        symlink(DATA_DIR "/fonts/font.tga", (fonts + "/font.tga").c_str()) != 0)
        throw std::runtime_error("cannot link the debug font into " + path_);
}

// A failed removal is only reported on standard error; the destructor does not throw.
DemoDir::~DemoDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path_.c_str());
}

void DemoDir::write(const std::string &name, const std::string &content) const {
    // The parent folders of `name` are made first, so write("video/.keep", "") creates video/; the
    // text then goes out byte for byte in binary mode.
    std::string full = file(name);
    std::string::size_type slash = full.rfind('/');
    std::string command = "mkdir -p '" + full.substr(0, slash) + "'";
    if (system(command.c_str()) != 0)
        throw std::runtime_error("mkdir failed");
    std::ofstream out(full, std::ios::binary);
    out << content;
}

void DemoDir::copyFixture(const std::string &fixture, const std::string &name) const {
    write(name, read_text(std::string(FIXTURES_DIR) + "/" + fixture));
}

bool DemoDir::has(const std::string &name) const {
    struct stat info;
    return stat(file(name).c_str(), &info) == 0;
}

std::string DemoDir::frameName(int number) const {
    char name[32];
    // Eight digits with leading zeros: frame 7 is video/00000007.tga.
    snprintf(name, sizeof name, "video/%08d.tga", number);
    return name;
}

Image DemoDir::frame(int number) const {
    Image image = image_load(file(frameName(number)));
    // ADD_FAILURE records a failure but lets the test go on, and the empty image is still
    // returned.
    if (image.empty())
        ADD_FAILURE() << "cannot decode " << frameName(number);
    return image;
}

std::vector<std::string> DemoDir::tgaFiles(const std::string &folder) const {
    // Returns bare file names, not paths; a folder that cannot be opened gives an empty list, and
    // a file named just ".tga" is skipped by the length check.
    std::vector<std::string> names;
    if (DIR *dir = opendir(file(folder).c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string DemoDir::errSoFar() const {
    // Reads the file the child's standard error goes to, so it can be polled while the program
    // runs; launchOnce deletes that file once the run is over.
    return read_text(path_ + "/.stderr");
}

DemoRun DemoDir::run(const std::string &script,
                     const std::vector<std::pair<std::string, std::string>> &env,
                     int timeoutSeconds) const {
    std::vector<std::string> args;
    if (!script.empty())
        args.push_back(script);
    return runArgs(args, env, timeoutSeconds);
}

DemoRun DemoDir::runArgs(const std::vector<std::string> &args,
                         const std::vector<std::pair<std::string, std::string>> &env,
                         int timeoutSeconds) const {
    return launch(args, env, nullptr, timeoutSeconds);
}

DemoRun DemoDir::runDriven(const std::string &script, const std::function<void(pid_t)> &driver,
                           int timeoutSeconds) const {
    return launch({script}, {}, &driver, timeoutSeconds);
}

DemoRun DemoDir::runDriven(const std::string &script,
                           const std::vector<std::pair<std::string, std::string>> &env,
                           const std::function<void(pid_t)> &driver, int timeoutSeconds) const {
    return launch({script}, env, &driver, timeoutSeconds);
}

/* The virtual X server, busy with a parallel test run, now and then refuses
 * a connection; such a run never reached the program's own work and is made
 * again. */
static bool display_refused(const DemoRun &run) {
    // Exit status 255 and one of the two display messages are both needed; any other failure is
    // the program's own and is not retried.
    return run.status == 255 && (run.err.find("Couldn't open X11 display") != std::string::npos ||
                                 run.err.find("OpenGL not available") != std::string::npos);
}

DemoRun DemoDir::launch(const std::vector<std::string> &args,
                        const std::vector<std::pair<std::string, std::string>> &env,
                        const std::function<void(pid_t)> *driver, int timeoutSeconds) const {
    DemoRun run;
    // At most four attempts, 200 ms apart; when every one is refused, the last refused run is
    // returned.
    for (int attempt = 0; attempt < 4; attempt++) {
        run = launchOnce(args, env, driver, timeoutSeconds);
        if (!display_refused(run))
            break;
        usleep(200000);
    }
    return run;
}

DemoRun DemoDir::launchOnce(const std::vector<std::string> &args,
                            const std::vector<std::pair<std::string, std::string>> &env,
                            const std::function<void(pid_t)> *driver, int timeoutSeconds) const {
    std::string outPath = path_ + "/.stdout";
    std::string errPath = path_ + "/.stderr";
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // In the child, exit codes 120 (chdir), 121 (opening the output files), 123 (setrlimit)
        // and 122 (execv) mark failures before the program itself started.
        if (chdir(path_.c_str()) != 0)
            _exit(120);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0)
            _exit(121);
        dup2(out, 1);
        dup2(err, 2);
        // Standard input is /dev/null, so any read from it ends at once.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (fileSizeLimit_ >= 0) {
            struct rlimit limit = {(rlim_t)fileSizeLimit_, (rlim_t)fileSizeLimit_};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(123);
        }
        // The dummy audio driver is set before the test's variables, which can therefore override
        // it.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const auto &variable : env)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        std::vector<char *> argv;
        // argv[0] is the program's own path, followed by `args` as given.
        argv.push_back(const_cast<char *>(DEMOPLAYER_PATH));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(DEMOPLAYER_PATH, argv.data());
        _exit(122);
    }

    // The driver runs in the parent while the child runs, and the timeout clock starts only after
    // it returns.
    if (driver)
        (*driver)(child);

    DemoRun result;
    int status = 0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Whole seconds are compared, so with timeoutSeconds 60 the kill comes after between 60
        // and 61 seconds.
        if (now.tv_sec - start.tv_sec > timeoutSeconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        usleep(10000);
    }
    // status stays -1 after a timeout or a death by signal.
    if (!result.timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = read_text(outPath);
    result.err = read_text(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

std::string e2e_windowed(void) {
    return "gl_fullscreen 0\n"
           "gl_width 320\n"
           "gl_height 240\n"
           "gl_rttWidth 256\n"
           "gl_rttHeight 128\n"
           "sound 0\n";
}

DemoRun e2e_runSection(const DemoDir &dir, const std::string &block) {
    // The script holds the window lines, a loading section from 0 to 1, then `block`, followed by
    // start 0 and end 1, which fall under the block's own section header.
    dir.write("s.txt", e2e_windowed() + e2e_loadingSection(dir, 0, 1) + block + "start 0\nend 1\n");
    return dir.run("s.txt");
}

std::string e2e_recording(const DemoDir &dir, float fps) {
    // The empty video/.keep file exists only so that write makes the video/ folder the recording
    // fills.
    dir.write("video/.keep", "");
    char lines[64];
    snprintf(lines, sizeof lines, "record 1\nrecord_fps %g\n", fps);
    return lines;
}

float e2e_recordedTime(float start, unsigned n, float fps) {
    // Computed in double and rounded once to float: start 0, n 3, fps 25 gives 0.12.
    return (float)((double)start + (double)n / (double)fps);
}

unsigned e2e_recordedFramesUntil(float end, float fps, float start) {
    unsigned n = 0;
    // Finds the first frame whose time is past `end` and counts it as well: with end 1 and fps 25,
    // frame 25 is exactly 1.0, so the loop stops at n 26 (1.04 s) and 27 frames are returned.
    while (!(e2e_recordedTime(start, n, fps) > end))
        n++;
    return n + 1;
}

void e2e_writeModel(const DemoDir &dir, const std::string &name, const std::string &json) {
    dir.write(name + ".json", json);
    std::string command = "python3 '" + std::string(TOOLS_DIR) + "/write3ds.py' '" +
                          dir.file(name + ".json") + "' '" + dir.file(name) + "'";
    // ASSERT_EQ returns from this helper on failure, with the command in the message; the calling
    // test goes on unless it checks for the failure.
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

std::string e2e_commandOutput(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    // An empty string when the command cannot be started; its exit status is not looked at.
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

bool e2e_waitFor(const std::function<bool()> &ready, int seconds) {
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // ready is tried before the clock, so it is checked at least once even with 0 seconds;
        // tries come every 50 ms.
        if (ready())
            return true;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > seconds)
            return false;
        usleep(50000);
    }
}

std::string e2e_loadingSection(const DemoDir &dir, float start, float end) {
    // Both images are rewritten at each call, so several loading sections in one directory share
    // them.
    tga_fill(dir.file("loading_back.tga"), 4, 4, {64, 64, 64});
    tga_fill(dir.file("loading_front.tga"), 4, 4, {255, 255, 255});
    char block[256];
    snprintf(block, sizeof block,
             "[loading]\nstart %g\nend %g\nparam 1 1 1 1\nstring loading_back.tga\n"
             "string loading_front.tga\n",
             start, end);
    return block;
}

DemoRun DemoDir::runArgsDriven(const std::vector<std::string> &args,
                               const std::function<void(pid_t)> &driver, int timeoutSeconds) const {
    return launch(args, {}, &driver, timeoutSeconds);
}

bool DemoDir::waitForError(const std::string &text, int seconds) const {
    // seconds * 10 tries, 100 ms apart, not counting the time taken to read the file; with 0
    // seconds it returns false without looking.
    for (int tries = 0; tries < seconds * 10; tries++) {
        if (errSoFar().find(text) != std::string::npos)
            return true;
        usleep(100000);
    }
    return false;
}

std::string e2e_withoutPlace(const std::string &err) {
    size_t start, length;
    if (pattern_find(err, "^[^\n]*:[0-9]+: in \\[[A-Za-z0-9]+\\], start [-+.0-9e]+ s:\n", 0, start,
                     length))
        return err.substr(length);
    return err;
}
