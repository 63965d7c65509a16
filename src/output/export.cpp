/*
 * export.cpp - the export: the frame loop's frames encoded into a video.
 *
 * Frame n shows the demo at demo_start + n / fps (the clock's exact policy).
 * Each frame's render area is read back where recording would write it and
 * piped as raw RGB into ffmpeg, started with an argument vector (never a
 * shell), which flips, scales to the shown aspect and encodes it with the
 * music mixed beforehand into a scratch file. ffmpeg writes under a scratch
 * name beside the file asked for, renamed only once the encode succeeded:
 * a failure or a cancel leaves no file under that name.
 */
#include "output/export.h"

#include "base/signals.h"
#include "gl/gldrv.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/transport.h"
#include "resources/file.h"
#include "sound/sound.h"

#include <GL/gl.h>
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char **environ;

static ExportState state;
static bool exporting; /* from export_begin to export_end */
static pid_t encoder = -1;
static int encoderInput = -1;
static std::string partPath;  /* ffmpeg's output, created here first */
static std::string musicPath; /* the mixed music ffmpeg reads */
static FILE *encoderLog;      /* ffmpeg's own messages, shown when it fails */
static unsigned char *framePixels;
static size_t frameBytes;
static double startedAt; /* for the progress line's speed */

/* ---------------------------------------------------------------------------
 * Sizes and names
 * ------------------------------------------------------------------------- */

int64_t export_frameCount(double start, double end, double fps) {
    double frames = ceil((end - start) * fps - 1e-9);
    return frames > 0 ? (int64_t)frames : 0;
}

static int even(double value) {
    int rounded = (int)lround(value / 2.0) * 2;
    return rounded < 2 ? 2 : rounded;
}

void export_pictureSize(int rttWidth, int rttHeight, float aspect, int *width, int *height) {
    (void)rttWidth;
    *height = (rttHeight + 1) / 2 * 2;
    *width = even((double)*height * (double)aspect);
}

static void export_tag(long pid, char *tag, size_t size) {
    snprintf(tag, size, ".export-%ld", pid);
}

void export_partName(const char *path, long pid, char *out, int size) {
    char tag[32];
    export_tag(pid, tag, sizeof tag);
    if (!file_scratchName(path, tag, true, 0, out, (size_t)size) && size > 0)
        out[0] = '\0';
}

/* ---------------------------------------------------------------------------
 * The encoder
 * ------------------------------------------------------------------------- */

/* Whatever happens, nothing is left under a scratch name and no encoder is
 * left running: fatal errors end through exit() and come here too. */
static void export_cleanup(void) {
    if (encoderInput >= 0) {
        close(encoderInput);
        encoderInput = -1;
    }
    if (encoder > 0) {
        kill(encoder, SIGTERM);
        waitpid(encoder, NULL, 0);
        encoder = -1;
        signals_setChild(0);
    }
    if (encoderLog) {
        fclose(encoderLog);
        encoderLog = NULL;
    }
    if (!partPath.empty())
        unlink(partPath.c_str());
    if (!musicPath.empty())
        unlink(musicPath.c_str());
    partPath.clear();
    musicPath.clear();
    signals_setScratch(SIGNALS_EXPORT_VIDEO, NULL);
    signals_setScratch(SIGNALS_EXPORT_MUSIC, NULL);
}

static bool has_extension(const char *path, const char *const *extensions) {
    const char *dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/'))
        return false;
    for (; *extensions; extensions++)
        if (strcasecmp(dot, *extensions) == 0)
            return true;
    return false;
}

static std::vector<std::string> encoder_arguments(int rttWidth, int rttHeight, bool music,
                                                  int musicRate) {
    char number[64];
    /* -xerror: without it ffmpeg exits 0 when the trailer cannot be
     * written (a full disk, a file-size limit), and a cut file would pass. */
    std::vector<std::string> args = {"ffmpeg",   "-hide_banner", "-loglevel", "error",
                                     "-nostdin", "-xerror",      "-y",        "-f",
                                     "rawvideo", "-pix_fmt",     "rgb24",     "-video_size"};
    snprintf(number, sizeof number, "%dx%d", rttWidth, rttHeight);
    args.push_back(number);
    snprintf(number, sizeof number, "%.17g", state.fps);
    args.insert(args.end(), {"-framerate", number, "-i", "pipe:0"});
    if (music) {
        snprintf(number, sizeof number, "%d", musicRate);
        args.insert(args.end(),
                    {"-f", "s16le", "-ar", number, "-ac", "2", "-i", "file:" + musicPath});
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a"});
    }
    /* GL reads rows bottom first; the render area is shown stretched to the
     * picture's aspect, so the video scales it the same way. */
    snprintf(number, sizeof number, "vflip,scale=%d:%d:flags=bicubic,setsar=1", state.width,
             state.height);
    args.insert(args.end(), {"-vf", number, "-pix_fmt", "yuv420p"});
    static const char *const mp4[] = {".mp4", ".m4v", ".mov", NULL};
    static const char *const matroska[] = {".mkv", NULL};
    if (has_extension(state.path, mp4) || has_extension(state.path, matroska)) {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18"});
        if (music)
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    }
    if (has_extension(state.path, mp4))
        args.insert(args.end(), {"-movflags", "+faststart"});
    /* ffmpeg reads "pipe:1.mkv" or "take2:final.mp4" as a protocol and a
     * resource: the file protocol, named, keeps every name a file. */
    args.push_back("file:" + partPath);
    return args;
}

static void encoder_start(const std::vector<std::string> &args) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        dkernel_error("Export: cannot make a pipe to ffmpeg: %s\n", strerror(errno));
    /* A whole frame fits in the pipe: the encoder takes it while the next one
     * is drawn. */
    fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    /* ffmpeg's messages would land on the progress line: they are kept and
     * shown on lines of their own if it fails. */
    encoderLog = tmpfile();
    if (encoderLog)
        posix_spawn_file_actions_adddup2(&actions, fileno(encoderLog), 2);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(NULL);
    /* The benchmark replays this very command line on frames from memory. */
    const char *trace = getenv("DEMOPLAYER_TRACE_EXPORT");
    if (trace && *trace && strcmp(trace, "0") != 0) {
        for (const std::string &arg : args)
            fprintf(stderr, "%s%c", arg.c_str(), &arg == &args.back() ? '\n' : '\t');
    }
    int failed = posix_spawnp(&encoder, "ffmpeg", &actions, NULL, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (failed) {
        encoder = -1;
        close(pipeEnds[1]);
        if (failed == ENOENT)
            dkernel_error("Export: ffmpeg was not found; it is needed to write '%s' "
                          "(scripts/install-deps.sh installs it)\n",
                          state.path);
        dkernel_error("Export: cannot start ffmpeg: %s\n", strerror(failed));
    }
    encoderInput = pipeEnds[1];
    signals_setChild(encoder);
}

/* What ffmpeg said, at most its last few KiB, on lines of their own. */
static void encoder_showLog(void) {
    if (!encoderLog)
        return;
    char text[4096];
    long end = fseek(encoderLog, 0, SEEK_END) == 0 ? ftell(encoderLog) : 0;
    long from = end > (long)sizeof text - 1 ? end - (long)sizeof text + 1 : 0;
    size_t got = 0;
    if (end > 0 && fseek(encoderLog, from, SEEK_SET) == 0)
        got = fread(text, 1, sizeof text - 1, encoderLog);
    text[got] = '\0';
    if (got > 0)
        dkernel_warning("%s%s", text, text[got - 1] == '\n' ? "" : "\n");
}

/* Waits for the encoder; the message names how it ended when it failed. */
static void encoder_finish(void) {
    if (encoderInput >= 0) {
        close(encoderInput);
        encoderInput = -1;
    }
    int status = 0;
    pid_t pid = encoder;
    encoder = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    signals_setChild(0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return;
    encoder_showLog();
    if (WIFEXITED(status))
        dkernel_error("Export: ffmpeg could not write '%s' (exit status %d)\n", state.path,
                      WEXITSTATUS(status));
    dkernel_error("Export: ffmpeg could not write '%s' (stopped by signal %d)\n", state.path,
                  WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void export_frame(void) {
    int width = glDriver.rttWidth, height = glDriver.rttHeight;
    GLint alignment;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, framePixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);

    const unsigned char *bytes = framePixels;
    size_t left = frameBytes;
    while (left > 0) {
        ssize_t written = write(encoderInput, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            /* The encoder went away: its own status says why. */
            encoder_finish();
            dkernel_error("Export: ffmpeg stopped reading frames for '%s'\n", state.path);
        }
        bytes += written;
        left -= (size_t)written;
    }
}

bool export_showFrame(void) {
    static uint32_t shown;
    uint32_t now = SDL_GetTicks();
    if (state.frame != 0 && state.frame + 1 != state.frames && now - shown < 250)
        return false;
    shown = now;
    return true;
}

/* ---------------------------------------------------------------------------
 * The music
 * ------------------------------------------------------------------------- */

/* The section's decoded track, when its type has music. */
static SoundStream *music_of(const Section *section) {
    SectionMusic music = sectionFunction[section->type].music;
    return music ? music(section) : NULL;
}

/* Mixes the played range's music into a raw 16-bit stereo scratch file
 * beside `path`, named in musicPath: each track
 * starts at its section's start to the sample (from the right place when the
 * section began before demo_start) and plays until its music runs out, as a
 * play-through would sound. False when the range has no music. */
static bool export_writeMusic(const char *path, double start, double seconds, int *rate) {
    std::vector<Section *> tracks;
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        if (dkernel_inPlayedRange(s) && music_of(s))
            tracks.push_back(s);
    if (tracks.empty())
        return false;
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Section *a, const Section *b) { return a->start < b->start; });

    char scratch[FILE_SCRATCH_NAME_MAX];
    int fd = file_createScratch(path, ".pcm", false, scratch, sizeof scratch);
    if (fd < 0)
        dkernel_error("Export: cannot write the music beside '%s': %s\n", state.path,
                      strerror(errno));
    musicPath = scratch; /* removed whatever happens from here on */
    signals_setScratch(SIGNALS_EXPORT_MUSIC, scratch);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        dkernel_error("Export: cannot write the music beside '%s': %s\n", state.path,
                      strerror(errno));
    }
    *rate = sound_rate();
    int64_t total = llround(seconds * *rate), done = 0;
    static int16_t buffer[4096 * 2];
    auto mix_until = [&](int64_t until) {
        while (done < until) {
            int frames = (int)std::min<int64_t>(4096, until - done);
            sound_mix(buffer, frames);
            if (fwrite(buffer, 4, (size_t)frames, file) != (size_t)frames) {
                fclose(file);
                dkernel_error("Export: cannot write the music beside '%s'\n", state.path);
            }
            done += frames;
        }
    };
    sound_stopAll();
    for (Section *s : tracks) {
        double offset = (double)s->start - start;
        int64_t at = offset > 0.0 ? llround(offset * *rate) : 0;
        if (at >= total)
            break;
        mix_until(at);
        /* past the music's end it just stays silent */
        sound_startTrack(music_of(s), offset < 0.0 ? -offset : 0.0);
    }
    mix_until(total);
    sound_stopAll();
    if (fclose(file) != 0)
        dkernel_error("Export: cannot write the music beside '%s'\n", state.path);
    return true;
}

/* ---------------------------------------------------------------------------
 * The run
 * ------------------------------------------------------------------------- */

static void progress(int64_t done, double started, bool last) {
    static double shown = -1.0;
    double now = SDL_GetTicks() * 0.001;
    if (!last && now - shown < 0.25)
        return;
    shown = now;
    double elapsed = now - started;
    double speed = elapsed > 0.0 ? (double)done / state.fps / elapsed : 0.0;
    fprintf(stderr, "\rExport: frame %lld/%lld (%d%%), %.2fx real time   ", (long long)done,
            (long long)state.frames, state.frames ? (int)(100 * done / state.frames) : 100, speed);
    dkernel_setProgressLine(!last);
    if (last)
        fputc('\n', stderr);
    fflush(stderr);
}

void dkernel_prepareExport(void) {
    /* A longer range is no video anyone waits for, and past it the frame
     * count and the music's samples outgrow what they are counted in. */
    double seconds = (double)dkernel_playedEnd() - (double)demoSystem.demo_start;
    if (!(seconds <= EXPORT_SECONDS_MAX))
        dkernel_error("Export: the played range of %g s is longer than 24 hours; '%s' was not "
                      "written\n",
                      seconds, demoSystem.exportPath);
    glDriver.fullscreen = 0;
    demoSystem.record = 0;
    demoSystem.loop = 0;
    /* the music is decoded whatever `sound` says; no device is opened */
    demoSystem.sound = 1;
}

void export_begin(const char *path, double fps) {
    state.path = path;
    state.fps = fps;
    state.frame = 0;
    double start = demoSystem.demo_start;
    state.frames = export_frameCount(start, dkernel_playedEnd(), fps);
    export_pictureSize(glDriver.rttWidth, glDriver.rttHeight, glDriver.aspect, &state.width,
                       &state.height);

    frameBytes = (size_t)glDriver.rttWidth * (size_t)glDriver.rttHeight * 3;
    framePixels = (unsigned char *)malloc(frameBytes);
    if (!framePixels)
        dkernel_error("Export: not enough memory for a frame\n");

    atexit(export_cleanup);
    signal(SIGPIPE, SIG_IGN);

    /* ffmpeg takes a name that begins with '-' for an option. Its output is
     * created here, new, so that ffmpeg only ever overwrites our own file. */
    std::string target = path[0] == '-' ? std::string("./") + path : std::string(path);
    char tag[32], name[FILE_SCRATCH_NAME_MAX];
    export_tag((long)getpid(), tag, sizeof tag);
    int output = file_createScratch(target.c_str(), tag, true, name, sizeof name);
    if (output < 0)
        dkernel_error("Export: cannot write '%s': %s\n", path, strerror(errno));
    close(output);
    partPath = name;
    signals_setScratch(SIGNALS_EXPORT_VIDEO, name);

    /* The music first, whole: two live pipes into one ffmpeg could block
     * each other. */
    int rate = 0;
    (void)export_writeMusic(partPath.c_str(), start, (double)state.frames / fps, &rate);
    encoder_start(
        encoder_arguments(glDriver.rttWidth, glDriver.rttHeight, !musicPath.empty(), rate));

    clock_setExact(start, fps);
    exporting = true;
    startedAt = SDL_GetTicks() * 0.001;
}

const ExportState *export_state(void) {
    return exporting ? &state : NULL;
}

bool export_running(void) {
    return exporting && state.frame < state.frames;
}

void export_cancel(void) {
    /* a quit while loading comes before export_begin named the file */
    dkernel_error("Export: stopped; '%s' was not written\n",
                  state.path ? state.path : demoSystem.exportPath);
}

void export_frameDone(void) {
    state.frame++;
    progress(state.frame, startedAt, false);
}

void export_end(void) {
    progress(state.frames, startedAt, true);
    exporting = false;

    encoder_finish();
    if (rename(partPath.c_str(), state.path) != 0)
        dkernel_error("Export: cannot put the video at '%s': %s\n", state.path, strerror(errno));
    partPath.clear();
    signals_setScratch(SIGNALS_EXPORT_VIDEO, NULL);
    export_cleanup();
    demoSystem.exitDemo = 1;
}
