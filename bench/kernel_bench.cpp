/*
 * Kernel benchmarks, each beside a reference measured in the same run:
 * - a frame of 100 sections whose callbacks do nothing against the driver's
 *   bare frame (clear, copy, letterboxed square, swap), frames alternating:
 *   the ratio is the kernel's own cost (the loading section has left the
 *   timeline, so nothing draws);
 * - recording a raw frame (gldrv_capture) against the bare loop of the same
 *   work written by hand: read back in the file's byte order, create the
 *   file, write header and pixels, close; beside them the way recording
 *   went before (read back as RGB, swapped while writing);
 * - reading a script of 1000 sections against reading the same file line by
 *   line and doing nothing with it;
 * - the demo's random numbers against the standard library's minstd.
 */
#include "gl/gldrv.h"
#include "gl/tga.h"
#include "kernel/clock.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "output/capture.h"
#include "output/present.h"
#include "player/mainloop.h"
#include "scene/random.h"
#include "sections/section_types.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

/* A 2x2 grey TGA for both pictures of the loading section, removed once loaded. */
static std::string benchImage;

static std::string write_image(void) {
    char path[] = "/tmp/bench-image-XXXXXX.tga";
    int fd = mkstemps(path, 4);
    unsigned char tga[18 + 12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    memset(tga + 18, 128, 12);
    if (fd < 0 || write(fd, tga, sizeof tga) != (ssize_t)sizeof tga)
        abort();
    close(fd);
    return path;
}

static std::string write_script(int sections) {
    std::string image = benchImage = write_image();
    std::string script = "gl_fullscreen 0\ngl_width 512\ngl_height 512\ngl_rttWidth 512\n"
                         "gl_rttHeight 512\nsound 0\n[loading]\nstart 0\nend 0.5\n"
                         "param 1 1 1 1\nstring " +
                         image + "\nstring " + image + "\n";
    for (int i = 1; i < sections; i++) {
        int type = 1 + i % 18;
        char block[200];
        /* the camera section refuses params, black and white takes two; the
         * 3DS section draws one of the demo's models (run from the folder
         * that holds data/) */
        const char *params = type == getSectionByName("genCamera") ? ""
                             : type == getSectionByName("efxBlackWhite")
                                 ? "param {1, 2}\n"
                                 : "param {1, 2, 3, 4, 5, 6, 7, 8}\n";
        if (type == getSectionByName("genDraw3DS"))
            params = "param 1 0 1 1 1 1 1 -1\nstring Mixed\nstring data/3ds/\nstring gem.3ds\n";
        snprintf(block, sizeof block,
                 "[%s]\nstart %d\nend %d\nlayer %d\n%sstring data/image%d.jpg\n",
                 sectionFunction[type].name, i % 5, 1000 + i, i % 9, params, i);
        script += block;
    }
    char path[] = "/tmp/bench-script-XXXXXX";
    int fd = mkstemp(path);
    if (write(fd, script.data(), script.size()) != (ssize_t)script.size())
        abort();
    close(fd);
    return path;
}

static void nothing(void) {}

/* Every type but the loading screen does nothing: the frame measures the
 * kernel, not the effects. */
static void open_demo(int sections) {
    static bool open;
    if (open)
        return;
    dkernel_tuneMemory(); /* as the player runs */
    sections_register();
    for (int type = 1; type < SECTION_TYPE_COUNT; type++) {
        SectionType *row = &sectionFunction[type];
        row->preload = row->load = row->init = row->render = row->end = nothing;
    }
    std::string path = write_script(sections);
    demoSystem.scriptPath = strdup(path.c_str());
    dkernel_loadScript();
    unlink(path.c_str());
    gldrv_init(demoSystem.demo_name);
    init_control_vars();
    init_sectionQueues();
    unlink(benchImage.c_str());
    init_timer();
    open = true;
}

static void bare_frame(void) {
    gldrv_initRender();
    gldrv_endRender();
    gldrv_swap();
}

static double now_seconds(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/* Counters: median microseconds of each kind of frame and their ratio. */
static void BM_KernelOf100TrivialSections(benchmark::State &state) {
    open_demo(100);
    demoSystem.runTime = 10;
    demoSystem.frameTime = 0.01f;
    process_sectionQueues(); /* starts them all and retires the loading section */
    present_frame();
    std::vector<double> kernel, bare;
    for (auto _ : state) {
        double start = now_seconds();
        process_sectionQueues();
        present_frame();
        glFinish();
        double middle = now_seconds();
        bare_frame();
        glFinish();
        kernel.push_back(middle - start);
        bare.push_back(now_seconds() - middle);
    }
    int running = 0;
    for (Section *s = demoSystem.runQueue; s; s = s->runNext)
        running++;
    if (running != 99)
        state.SkipWithError("not every section is running");
    state.counters["frame_us"] = median(kernel) * 1e6;
    state.counters["bare_us"] = median(bare) * 1e6;
    state.counters["frame_over_bare"] = median(kernel) / median(bare);
}
BENCHMARK(BM_KernelOf100TrivialSections)->Unit(benchmark::kMicrosecond)->Iterations(2000);

/* Recording in a fresh folder of /tmp; each file is removed outside the
 * timing, for both sides alike. */
static void BM_RecordRawAgainstBareLoop(benchmark::State &state) {
    open_demo(100);
    char folder[] = "/tmp/bench-record-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0 || mkdir("video", 0777) != 0) {
        state.SkipWithError("no folder");
        return;
    }
    demoSystem.compress_tga = 0;
    demoSystem.frameCount = 0;
    int width = glDriver.rttWidth, height = glDriver.rttHeight;
    std::vector<unsigned char> pixels((size_t)width * height * 3);
    unsigned char header[18] = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                (unsigned char)(width & 255),
                                (unsigned char)(width >> 8),
                                (unsigned char)(height & 255),
                                (unsigned char)(height >> 8),
                                24,
                                0};
    gldrv_initRender(); /* a drawn render area, read by both */
    std::vector<double> record, bare;
    bool recordFirst = true; /* alternating, so that neither side always follows the other */
    std::vector<double> swapped;
    for (auto _ : state) {
        double recordTime = 0, bareTime = 0;
        /* the way recording went before: read back as RGB, swapped into BGR
         * while writing */
        double start = now_seconds();
        int rgbFile = tga_create("rgb.tga", 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (rgbFile < 0 || !tga_write(rgbFile, pixels.data(), width, height, 0))
            state.SkipWithError("RGB write failed");
        swapped.push_back(now_seconds() - start);
        for (int side = 0; side < 2; side++) {
            start = now_seconds();
            if ((side == 0) == recordFirst) {
                gldrv_capture();
                recordTime = now_seconds() - start;
                continue;
            }
            int file = open("bare.tga", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            struct iovec parts[2] = {{header, sizeof header}, {pixels.data(), pixels.size()}};
            bool ok =
                file >= 0 && writev(file, parts, 2) == (ssize_t)(sizeof header + pixels.size());
            ok = close(file) == 0 && ok;
            bareTime = now_seconds() - start;
            if (!ok)
                state.SkipWithError("bare write failed");
        }
        recordFirst = !recordFirst;
        record.push_back(recordTime);
        bare.push_back(bareTime);
        state.PauseTiming();
        unlink("bare.tga");
        unlink("rgb.tga");
        unlink("video/00000000.tga");
        state.ResumeTiming();
    }
    rmdir("video");
    if (chdir("/") != 0 || rmdir(folder) != 0)
        state.SkipWithError("folder left behind");
    state.counters["record_us"] = median(record) * 1e6;
    state.counters["bare_us"] = median(bare) * 1e6;
    state.counters["record_over_bare_speed"] = median(bare) / median(record);
    state.counters["rgb_swapped_us"] = median(swapped) * 1e6;
    state.counters["rgb_swapped_over_bare_speed"] = median(bare) / median(swapped);
}
BENCHMARK(BM_RecordRawAgainstBareLoop)->Unit(benchmark::kMicrosecond)->Iterations(300);

static void BM_ReadScriptOf1000Sections(benchmark::State &state) {
    std::string path = write_script(1000);
    demoSystem.scriptPath = path.c_str();
    Section *kept = demoSystem.sectionList;
    for (auto _ : state) {
        dkernel_loadScript(); /* sections are never freed: the leak is the benchmark's */
        benchmark::DoNotOptimize(demoSystem.sectionList);
    }
    demoSystem.sectionList = kept;
    unlink(path.c_str());
}
BENCHMARK(BM_ReadScriptOf1000Sections)->Unit(benchmark::kMicrosecond)->Iterations(200);

static void BM_ReadFileLinesOnly(benchmark::State &state) {
    std::string path = write_script(1000);
    char line[256];
    for (auto _ : state) {
        FILE *file = fopen(path.c_str(), "r");
        while (fgets(line, sizeof line, file))
            benchmark::DoNotOptimize(line[0]);
        fclose(file);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_ReadFileLinesOnly)->Unit(benchmark::kMicrosecond);

static void BM_MyRand(benchmark::State &state) {
    rand_seed(0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(myRand());
}
BENCHMARK(BM_MyRand);

static void BM_StdMinstdRand(benchmark::State &state) {
    std::minstd_rand generator;
    for (auto _ : state)
        benchmark::DoNotOptimize(generator());
}
BENCHMARK(BM_StdMinstdRand);

BENCHMARK_MAIN();
