/*
 * Kernel benchmarks, each beside a reference measured in the same run:
 * - a frame of 100 sections against the driver's bare frame (the scheduler's
 *   own cost is the difference);
 * - reading a script of 1000 sections against reading the same file line by
 *   line and doing nothing with it;
 * - the demo's random numbers against the standard library's minstd.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/mainloop.h"
#include "kernel/registry.h"
#include "scene/random.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>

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
    std::string script = "gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 256\n"
                         "gl_rttHeight 128\nsound 0\n[loading]\nstart 0\nend 1000\n"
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

static void open_demo(int sections) {
    static bool open;
    if (open)
        return;
    std::string path = write_script(sections);
    demoSystem.scriptPath = strdup(path.c_str());
    dkernel_loadScript();
    unlink(path.c_str());
    gldrv_init();
    init_control_vars();
    init_sectionQueues();
    unlink(benchImage.c_str());
    init_timer();
    open = true;
}

static void BM_FrameOf100Sections(benchmark::State &state) {
    open_demo(100);
    demoSystem.runTime = 10;
    demoSystem.frameTime = 0.01f;
    for (auto _ : state)
        process_sectionQueues();
}
BENCHMARK(BM_FrameOf100Sections)->Unit(benchmark::kMicrosecond);

static void BM_BareDriverFrame(benchmark::State &state) {
    open_demo(100);
    for (auto _ : state) {
        gldrv_initRender();
        gldrv_endRender();
        gldrv_swap();
    }
}
BENCHMARK(BM_BareDriverFrame)->Unit(benchmark::kMicrosecond);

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
