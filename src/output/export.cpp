/*
 * export.cpp - the export: the frame loop's frames encoded into a video.
 *
 * Frame n shows the demo at demo_start + n / fps (the clock's exact policy).
 * Each frame's render area is read back where recording would write it and
 * piped as raw RGB into ffmpeg, started with an argument vector (never a
 * shell), which flips, scales to the shown aspect and encodes it. The music
 * of frame n's span is mixed right before the frame, through a mixer of the
 * export's own, and goes to ffmpeg through a second pipe; both pipes are
 * fed without blocking on either, so neither can hold the other up. ffmpeg
 * writes into a private folder made beside the file asked for; the file is
 * renamed out of it once the encode succeeded, and the folder goes whatever
 * happens: a failure or a cancel leaves nothing.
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
#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char **environ;

static ExportState state;
static bool exporting; /* from export_begin to export_end */
static pid_t encoder = -1;
static int encoderInput = -1; /* the frames, ffmpeg's standard input */
static FILE *encoderLog;      /* ffmpeg's own messages, shown when it fails */

/* Plain arrays: a signal handler may read them (export_removeScratch). */
static char scratchFolder[FILE_SCRATCH_NAME_MAX]; /* made by mkdtemp, or "" */
static char scratchFile[FILE_SCRATCH_NAME_MAX];   /* ffmpeg's output in it */
/* The folder, held open from its making: ffmpeg and the final rename reach
 * it through this descriptor, so a folder swapped in under its name later
 * (in a folder where others may rename) is never the one written. */
static int folderFd = -1;
#define FOLDER_FD_IN_ENCODER 4 /* after stdin, stdout, stderr and the music */

/* A genSound track of the range: from sample `at` of the export on, from
 * `seconds` into the track. */
struct MusicStart {
    int64_t at;
    SoundStream *stream;
    double seconds;
};

static struct {
    int input = -1; /* ffmpeg's fd 3, non-blocking here */
    int rate;
    SoundMixer *mixer;
    std::vector<MusicStart> starts; /* by `at` */
    size_t next;                    /* the first start not made yet */
    int64_t done;                   /* samples mixed */
    int64_t total;                  /* samples of the whole range */
    std::vector<int16_t> queue;     /* mixed, not taken by the pipe yet */
    size_t sent;                    /* bytes of queue the pipe took */
    size_t peak;                    /* most bytes ever waiting in queue */
} music;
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

/* The name's extension with its dot, or "" (a leading dot is no extension). */
static const char *name_extension(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = strrchr(base, '.');
    return dot && dot != base ? dot : "";
}

bool export_writesSeries(const char *path) {
    /* ffmpeg's muxers for these write a numbered picture a frame (reading
     * '%' in the whole path as a pattern) or a playlist and its segments. */
    static const char *const series[] = {
        "bmp", "dpx",   "exr",    "jls", "jpeg", "jpg", "jxl",  "ljpg", "pam",  "pbm",    "pcx",
        "pfm", "pgm",   "pgmyuv", "phm", "png",  "ppm", "sgi",  "tga",  "tif",  "tiff",   "jp2",
        "j2c", "j2k",   "xwd",    "sun", "ras",  "rs",  "im1",  "im8",  "im24", "sunras", "vbn",
        "xbm", "xface", "pix",    "y",   "avif", "qoi", "m3u8", "mpd",  NULL};
    const char *extension = name_extension(path);
    if (!*extension)
        return false;
    for (const char *const *known = series; *known; known++)
        if (strcasecmp(extension + 1, *known) == 0)
            return true;
    return false;
}

/* Longest part of the asked name kept in the folder's name: the whole
 * folder name must stay within a file name's 255 bytes. */
#define FOLDER_NAME_KEEP 200

bool export_scratchNames(const char *path, char *folder, char *file, size_t size) {
    const char *slash = strrchr(path, '/');
    std::string dir = slash ? std::string(path, (size_t)(slash - path) + 1) : std::string("./");
    std::string base = slash ? slash + 1 : path;
    if (base.size() > FOLDER_NAME_KEEP)
        base.resize(FOLDER_NAME_KEEP);
    std::string made = dir + "." + base + ".export-XXXXXX";
    std::string inner = made + "/video" + name_extension(path);
    if (inner.size() >= size)
        return false;
    snprintf(folder, size, "%s", made.c_str());
    snprintf(file, size, "%s", inner.c_str());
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

#define MUSIC_BLOCK 4096 /* samples mixed at a time ahead of the frames */

/* The music's sample where frame n begins: demo_start + n / fps to the
 * sample, so that the spans of all frames make up the whole range's mix. */
static int64_t music_sampleOf(int64_t frame) {
    return llround((double)frame / state.fps * music.rate);
}

/* Lists where each track of the range starts, to the sample, from the
 * right place when its section began before `start`; the mixer is made
 * only when there is music. Past the music's end a track just stays silent. */
static void music_plan(double start) {
    music.starts.clear();
    music.next = 0;
    music.done = 0;
    music.sent = 0;
    music.peak = 0;
    music.queue.clear();
    std::vector<Section *> tracks;
    for (Section *s = demoSystem.sectionList; s; s = s->next)
        if (dkernel_inPlayedRange(s) && music_of(s))
            tracks.push_back(s);
    if (tracks.empty())
        return;
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Section *a, const Section *b) { return a->start < b->start; });
    music.rate = sound_rate();
    int64_t total = music.total = music_sampleOf(state.frames);
    for (Section *s : tracks) {
        double offset = (double)s->start - start;
        int64_t at = offset > 0.0 ? llround(offset * music.rate) : 0;
        if (at >= total)
            break;
        music.starts.push_back(MusicStart{at, music_of(s), offset < 0.0 ? -offset : 0.0});
    }
    music.mixer = sound_mixerNew();
    if (!music.mixer)
        dkernel_error("Export: cannot mix the music: %s\n", FMOD_ErrorString(sound_getError()));
    /* a block and a few frames' worth wait without growing */
    music.queue.reserve((size_t)MUSIC_BLOCK * 2 * 2);
}

/* Mixes on to sample `until`, starting each track on its sample, and queues
 * the samples for the pipe. The demo's own sound calls meanwhile play on
 * the layer's voices, not on the export's mixer. */
static void music_mixUntil(int64_t until) {
    if (!music.mixer)
        return;
    /* what the pipe took goes: the queue holds only what waits */
    size_t taken = music.sent / sizeof(int16_t);
    music.queue.erase(music.queue.begin(), music.queue.begin() + (ptrdiff_t)taken);
    music.sent -= taken * sizeof(int16_t);
    while (music.done < until) {
        int64_t stop = until;
        while (music.next < music.starts.size() && music.starts[music.next].at <= music.done) {
            const MusicStart &track = music.starts[music.next++];
            sound_mixerStart(music.mixer, track.stream, track.seconds);
        }
        if (music.next < music.starts.size())
            stop = std::min(stop, music.starts[music.next].at);
        int frames = (int)std::min<int64_t>(stop - music.done, MUSIC_BLOCK);
        size_t from = music.queue.size();
        music.queue.resize(from + (size_t)frames * 2);
        sound_mixerMix(music.mixer, music.queue.data() + from, frames);
        music.done += frames;
    }
    music.peak = std::max(music.peak, music.queue.size() * sizeof(int16_t) - music.sent);
}

/* Bytes mixed that the pipe has not taken yet. */
static size_t music_waiting(void) {
    size_t queued = music.queue.size() * sizeof(int16_t);
    return music.input >= 0 && music.sent < queued ? queued - music.sent : 0;
}

static void music_close(void) {
    if (music.input >= 0) {
        close(music.input);
        music.input = -1;
    }
}

/* Hands the pipe what it takes now, or, with `wait`, everything. A pipe
 * ffmpeg closed ends the music: ffmpeg's status tells why. */
static void music_flush(bool wait) {
    while (music_waiting()) {
        const char *bytes = (const char *)music.queue.data() + music.sent;
        ssize_t written = write(music.input, bytes, music_waiting());
        if (written > 0) {
            music.sent += (size_t)written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            if (!wait)
                return;
            struct pollfd out = {music.input, POLLOUT, 0};
            poll(&out, 1, -1);
            continue;
        }
        music_close();
        return;
    }
}

/* While the music pipe has room: ffmpeg may read music well ahead of the
 * frames (its encoders' delays, its probing), and it must never wait for
 * music behind a frame we wait to write. The pipe's size bounds the lead. */
static void music_pump(void) {
    if (music.input < 0)
        return;
    if (music.sent == music.queue.size() * sizeof(int16_t))
        music_mixUntil(std::min(music.done + MUSIC_BLOCK, music.total));
    music_flush(false);
}

/* ---------------------------------------------------------------------------
 * The encoder
 * ------------------------------------------------------------------------- */

void export_removeScratch(void) {
    if (!scratchFolder[0])
        return;
    /* ffmpeg's output and its own passing files, if any, through the
     * folder we made: the folder is ours alone */
    int listed = folderFd >= 0 ? dup(folderFd) : -1;
    DIR *dir = listed >= 0 ? fdopendir(listed) : NULL;
    if (dir) {
        while (struct dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                unlinkat(dirfd(dir), entry->d_name, 0);
        closedir(dir);
    } else if (listed >= 0) {
        close(listed);
    }
    rmdir(scratchFolder);
    if (folderFd >= 0)
        close(folderFd);
    folderFd = -1;
    scratchFolder[0] = scratchFile[0] = '\0';
}

/* The inner file's name, ffmpeg's output in the folder. */
static const char *scratch_inner(void) {
    const char *slash = strrchr(scratchFile, '/');
    return slash ? slash + 1 : scratchFile;
}

const char *export_scratchFolder(void) {
    return scratchFolder;
}

/* Whatever happens, nothing is left in a scratch folder and no encoder is
 * left running: fatal errors end through exit() and come here too. */
static void export_cleanup(void) {
    if (encoderInput >= 0) {
        close(encoderInput);
        encoderInput = -1;
    }
    music_close();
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
    sound_mixerFree(music.mixer);
    music.mixer = NULL;
    export_removeScratch();
    signals_setScratch(SIGNALS_EXPORT_VIDEO, NULL);
    signals_setScratch(SIGNALS_EXPORT_FOLDER, NULL);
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

static std::vector<std::string> encoder_arguments(int rttWidth, int rttHeight, bool withMusic,
                                                  int musicRate, bool lossless) {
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
    if (withMusic) {
        snprintf(number, sizeof number, "%d", musicRate);
        args.insert(args.end(), {"-f", "s16le", "-ar", number, "-ac", "2", "-i", "pipe:3"});
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a"});
    }
    /* GL reads rows bottom first (a flip moves rows, exactly). The render
     * area is shown stretched to the picture's aspect: the video scales it
     * the same way, unless it is already the picture's size. A lossless
     * master keeps the drawn pixels and only says how wide they show. */
    std::string filters = "vflip";
    if (lossless) {
        snprintf(number, sizeof number, ",setsar=%lld/%lld", (long long)state.width * rttHeight,
                 (long long)state.height * rttWidth);
        filters += number;
    } else {
        if (state.width != rttWidth || state.height != rttHeight) {
            snprintf(number, sizeof number, ",scale=%d:%d:flags=bicubic", state.width,
                     state.height);
            filters += number;
        }
        filters += ",setsar=1";
    }
    args.insert(args.end(), {"-vf", filters});
    static const char *const mp4[] = {".mp4", ".m4v", ".mov", NULL};
    static const char *const matroska[] = {".mkv", NULL};
    if (lossless) {
        /* FFV1 in RGB decodes to the very bytes drawn; FLAC to the samples */
        args.insert(args.end(), {"-pix_fmt", "bgr0", "-c:v", "ffv1", "-level", "3"});
        if (withMusic)
            args.insert(args.end(), {"-c:a", "flac"});
    } else {
        args.insert(args.end(), {"-pix_fmt", "yuv420p"});
        if (has_extension(state.path, mp4) || has_extension(state.path, matroska)) {
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18"});
            if (withMusic)
                args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
        }
    }
    if (has_extension(state.path, mp4))
        args.insert(args.end(), {"-movflags", "+faststart"});
    /* ffmpeg would read "pipe:1.mkv" or "take2:final.mp4" as a protocol and
     * a resource: the file protocol, named, keeps every name a file. The
     * folder is the one held open, handed to ffmpeg as a descriptor. */
    args.push_back("file:/proc/self/fd/" + std::to_string(FOLDER_FD_IN_ENCODER) + "/" +
                   scratch_inner());
    return args;
}

/* A pipe whose ends close on exec, the read end above the fds ffmpeg gets,
 * the write end not blocking. */
static void encoder_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0)
        dkernel_error("Export: cannot make a pipe to ffmpeg: %s\n", strerror(errno));
    if (ends[0] <= 3) {
        int moved = fcntl(ends[0], F_DUPFD_CLOEXEC, 4);
        if (moved < 0)
            dkernel_error("Export: cannot make a pipe to ffmpeg: %s\n", strerror(errno));
        close(ends[0]);
        ends[0] = moved;
    }
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
}

static void encoder_start(const std::vector<std::string> &args, bool withMusic) {
    int pipeEnds[2], musicEnds[2] = {-1, -1};
    encoder_pipe(pipeEnds);
    /* A whole frame fits in the pipe: the encoder takes it while the next
     * one is drawn. */
    fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);
    if (withMusic)
        encoder_pipe(musicEnds);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    if (withMusic)
        posix_spawn_file_actions_adddup2(&actions, musicEnds[0], 3);
    /* ffmpeg's messages would land on the progress line: they are kept and
     * shown on lines of their own if it fails. */
    encoderLog = tmpfile();
    if (encoderLog)
        posix_spawn_file_actions_adddup2(&actions, fileno(encoderLog), 2);
    /* last: folderFd lies above every number given out before */
    posix_spawn_file_actions_adddup2(&actions, folderFd, FOLDER_FD_IN_ENCODER);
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
    /* Signals wait while the encoder starts and until its pid is published,
     * so that a stop in between still ends it; it starts with them open. */
    sigset_t open;
    pthread_sigmask(SIG_SETMASK, NULL, &open);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &open);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    signals_hold();
    int failed = posix_spawnp(&encoder, "ffmpeg", &actions, &attributes, argv.data(), environ);
    if (!failed)
        signals_setChild(encoder);
    signals_release();
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (withMusic)
        close(musicEnds[0]);
    music.input = musicEnds[1];
    if (failed) {
        encoder = -1;
        close(pipeEnds[1]);
        music_close();
        if (failed == ENOENT)
            dkernel_error("Export: ffmpeg was not found; it is needed to write '%s' "
                          "(scripts/install-deps.sh installs it)\n",
                          state.path);
        dkernel_error("Export: cannot start ffmpeg: %s\n", strerror(failed));
    }
    encoderInput = pipeEnds[1];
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
    /* with no more frames to come, ffmpeg reads the music to its end */
    music_flush(true);
    music_close();
    int status = 0;
    pid_t pid = encoder;
    encoder = -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    signals_setChild(0);
    /* At -loglevel error ffmpeg says something only when something failed,
     * and a trailer it could not write (a full disk) still ends with 0. */
    bool said = encoderLog && fseek(encoderLog, 0, SEEK_END) == 0 && ftell(encoderLog) > 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !said)
        return;
    encoder_showLog();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        dkernel_error("Export: ffmpeg could not write '%s'\n", state.path);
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

    /* the music always runs ahead of the frames ffmpeg has */
    music_mixUntil(music_sampleOf(state.frame + 1));
    music_pump();

    const unsigned char *bytes = framePixels;
    size_t left = frameBytes;
    while (left > 0) {
        /* Whichever pipe ffmpeg reads from: it may want music before it
         * takes more of this frame. */
        struct pollfd pipes[2] = {{encoderInput, POLLOUT, 0}, {music.input, POLLOUT, 0}};
        nfds_t count = music.input >= 0 && (music_waiting() || music.done < music.total) ? 2 : 1;
        if (poll(pipes, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            dkernel_error("Export: cannot wait for ffmpeg: %s\n", strerror(errno));
        }
        if (count == 2 && pipes[1].revents)
            music_pump();
        if (!pipes[0].revents)
            continue;
        ssize_t written = write(encoderInput, bytes, left);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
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

/* Every quarter of a second of the video: a shown frame draws into the
 * window, and where the renderer's batches end moves the last bit of a few
 * pixels of the frames after it, so the frames shown are counted, never
 * timed, for the same video from every run. */
bool export_showFrame(void) {
    int64_t every = (int64_t)ceil(state.fps / 4.0);
    return state.frame % (every > 0 ? every : 1) == 0 || state.frame + 1 == state.frames;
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
    if (export_writesSeries(demoSystem.exportPath))
        dkernel_error("Export: ffmpeg writes '%s' as a series of files, not one video; it was not "
                      "written (name a video file, such as .mp4 or .mkv)\n",
                      demoSystem.exportPath);
    glDriver.fullscreen = 0;
    demoSystem.record = 0;
    demoSystem.loop = 0;
    /* the music is decoded whatever `sound` says; no device is opened */
    demoSystem.sound = 1;
}

/* Opens the folder just made and checks it is the one: ours, for us
 * alone. Its descriptor lies above the numbers ffmpeg is given. */
static void hold_folder(const char *path) {
    int fd = open(scratchFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int held = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, FOLDER_FD_IN_ENCODER + 1) : -1;
    if (fd >= 0)
        close(fd);
    struct stat info;
    if (held < 0 || fstat(held, &info) != 0 || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        if (held >= 0)
            close(held);
        dkernel_error("Export: cannot write '%s': its scratch folder was changed under it\n",
                      path);
    }
    folderFd = held;
}

void export_begin(const char *path, double fps) {
    state.path = path;
    state.fps = fps;
    state.frame = 0;
    double start = demoSystem.demo_start;
    state.frames = export_frameCount(start, dkernel_playedEnd(), fps);
    export_pictureSize(glDriver.rttWidth, glDriver.rttHeight, glDriver.aspect, &state.width,
                       &state.height);
    /* --size drew the render area at the video's size: no scale at all */
    if (demoSystem.exportWidth) {
        state.width = glDriver.rttWidth;
        state.height = glDriver.rttHeight;
    }

    frameBytes = (size_t)glDriver.rttWidth * (size_t)glDriver.rttHeight * 3;
    framePixels = (unsigned char *)malloc(frameBytes);
    if (!framePixels)
        dkernel_error("Export: not enough memory for a frame\n");

    atexit(export_cleanup);
    signal(SIGPIPE, SIG_IGN);

    /* ffmpeg writes only into a folder made here, new and ours alone, so
     * that nothing swapped in for its output between our checks and its
     * open can redirect what it writes. */
    char folder[FILE_SCRATCH_NAME_MAX], file[FILE_SCRATCH_NAME_MAX];
    if (!export_scratchNames(path, folder, file, sizeof folder))
        dkernel_error("Export: cannot write '%s': %s\n", path, strerror(ENAMETOOLONG));
    signals_hold(); /* made and published as one */
    if (!mkdtemp(folder))
        dkernel_error("Export: cannot write '%s': %s\n", path, strerror(errno));
    /* the X's are now the folder's own letters, in both names */
    memcpy(file, folder, strlen(folder));
    memcpy(scratchFile, file, sizeof scratchFile);
    memcpy(scratchFolder, folder, sizeof scratchFolder);
    signals_setScratch(SIGNALS_EXPORT_VIDEO, scratchFile);
    signals_setScratch(SIGNALS_EXPORT_FOLDER, scratchFolder);
    signals_release();
    hold_folder(path);

    music_plan(start);
    encoder_start(encoder_arguments(glDriver.rttWidth, glDriver.rttHeight, music.mixer != NULL,
                                    music.rate, demoSystem.exportLossless),
                  music.mixer != NULL);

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

    music_mixUntil(music_sampleOf(state.frames));
    encoder_finish();
    const char *trace = getenv("DEMOPLAYER_TRACE_EXPORT");
    if (trace && *trace && strcmp(trace, "0") != 0)
        fprintf(stderr, "Export: the music ran at most %zu bytes ahead of ffmpeg\n", music.peak);
    if (renameat(folderFd, scratch_inner(), AT_FDCWD, state.path) != 0)
        dkernel_error("Export: cannot put the video at '%s': %s\n", state.path, strerror(errno));
    signals_setScratch(SIGNALS_EXPORT_VIDEO, NULL);
    export_cleanup();
    demoSystem.exitDemo = 1;
}
