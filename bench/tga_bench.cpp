/*
 * TGA writer benchmarks: our raw and run-length writers on 512x512 frames
 * beside stb_image_write's TGA writer (Debian's libstb-dev) on the same
 * pixels into the same sink, measured in the same run.
 *
 * Frames: "photo" (smooth gradients with a few levels of noise, where runs
 * are rare), "smooth" (the gradients alone, like a rendered frame) and "flat"
 * (one colour). Sinks: a new file in /tmp each time, as recording makes one
 * per frame (the old one is removed outside the timing: rewriting a file in
 * place makes ext4 flush it on close), and /dev/null (encoding plus system
 * calls, no file system). Names read Tga/<writer>/<mode>/<frame>/<sink>;
 * times are wall-clock, items per second are frames per second. Without
 * libstb-dev only ours run. "oursbgr" is ours as recording uses it: pixels
 * already in the file's byte order, as the read-back gives them (nothing
 * swapped; a raw file goes out in one system call).
 */
#include "gl/tga.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#if __has_include(<stb/stb_image_write.h>)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
#define TGA_BENCH_STB 1
#endif

#define FRAME_SIDE 512

static unsigned char clamp_level(double value) {
    return (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
}

static std::vector<unsigned char> make_frame(const std::string &kind) {
    std::vector<unsigned char> rgb((size_t)FRAME_SIDE * FRAME_SIDE * 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-4, 4);
    int amount = kind == "photo" ? 1 : 0;
    unsigned char *p = rgb.data();
    for (int y = 0; y < FRAME_SIDE; y++)
        for (int x = 0; x < FRAME_SIDE; x++, p += 3) {
            if (kind == "flat") {
                p[0] = 32, p[1] = 64, p[2] = 96;
                continue;
            }
            double wave = 100.0 * sin(x / 40.0) * cos(y / 50.0);
            p[0] = clamp_level(x * 255.0 / 511.0 + amount * noise(random));
            p[1] = clamp_level(y * 255.0 / 511.0 + amount * noise(random));
            p[2] = clamp_level(128.0 + wave + amount * noise(random));
        }
    return rgb;
}

static std::string sink_path(const std::string &sink) {
    return sink == "null" ? "/dev/null" : "/tmp/tga-bench-" + std::to_string(getpid()) + ".tga";
}

/* Removes the last frame's file, untimed. */
static void fresh_file(benchmark::State &state, const std::string &path) {
    if (path == "/dev/null")
        return;
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
}

static void BM_Ours(benchmark::State &state, std::string kind, int compress, std::string sink) {
    std::vector<unsigned char> rgb = make_frame(kind);
    std::string path = sink_path(sink);
    for (auto _ : state) {
        fresh_file(state, path);
        if (!tga_save(path.c_str(), rgb.data(), FRAME_SIDE, FRAME_SIDE, compress))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    if (sink != "null")
        unlink(path.c_str());
}

static void BM_OursBgr(benchmark::State &state, std::string kind, int compress, std::string sink) {
    std::vector<unsigned char> bgr = make_frame(kind);
    for (size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    std::string path = sink_path(sink);
    for (auto _ : state) {
        fresh_file(state, path);
        int file = tga_create(path.c_str(), 0);
        if (file < 0 || !tga_write_bgr(file, bgr.data(), FRAME_SIDE, FRAME_SIDE, compress))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    if (sink != "null")
        unlink(path.c_str());
}

#ifdef TGA_BENCH_STB
static void BM_Stb(benchmark::State &state, std::string kind, int compress, std::string sink) {
    std::vector<unsigned char> rgb = make_frame(kind);
    std::string path = sink_path(sink);
    stbi_write_tga_with_rle = compress;
    for (auto _ : state) {
        fresh_file(state, path);
        if (!stbi_write_tga(path.c_str(), FRAME_SIDE, FRAME_SIDE, 3, rgb.data()))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
    if (sink != "null")
        unlink(path.c_str());
}
#endif

static int register_all(void) {
    for (const char *kind : {"photo", "smooth", "flat"})
        for (int compress = 1; compress >= 0; compress--)
            for (const char *sink : {"tmpfile", "null"}) {
                std::string tail = std::string(compress ? "/rle/" : "/raw/") + kind + "/" + sink;
                benchmark::RegisterBenchmark(("Tga/ours" + tail).c_str(), BM_Ours, kind, compress,
                                             sink)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Tga/oursbgr" + tail).c_str(), BM_OursBgr, kind,
                                             compress, sink)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
#ifdef TGA_BENCH_STB
                benchmark::RegisterBenchmark(("Tga/stb" + tail).c_str(), BM_Stb, kind, compress,
                                             sink)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
#endif
            }
    return 0;
}

static int registered = register_all();
