/*
 * 3DS loading beside lib3ds (Debian's lib3ds-dev, linked only here when
 * found), both on the same large file in the same run: eight wavy grid meshes
 * of 64800 faces each (518400 in all) with texture coordinates, two material
 * groups and smoothing groups, about 10 MB, written once into /tmp by the
 * small writer below.
 *
 * Counters, the median milliseconds of one load over the iterations (the
 * machine is shared, so the median rather than the mean), the same work on
 * both sides: `ours_read` is the reading alone (HRead3dsScene) and `lib3ds`
 * its lib3ds_file_load (which computes face normals as it reads);
 * `ours` is model_load (reading, face and vertex normals) and
 * `lib3ds_normals` lib3ds_file_load plus lib3ds_mesh_calculate_normals on
 * every mesh (vertex normals per face corner, by smoothing group: somewhat
 * more work than our plain average). `lib3ds_over_read` and
 * `lib3ds_over_ours` are the ratios of the medians of each pair.
 */
#include "resources/model3ds.h"

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#ifdef HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif

namespace {

const int kMeshes = 8;
const int kGrid = 181; /* vertices per side: 32761 vertices, 64800 faces */

struct Writer {
    std::vector<unsigned char> bytes;
    std::vector<size_t> open;

    void u8(unsigned v) {
        bytes.push_back((unsigned char)v);
    }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void str(const char *s) {
        bytes.insert(bytes.end(), s, s + strlen(s) + 1);
    }
    void begin(uint16_t id) {
        u16(id);
        open.push_back(bytes.size());
        u32(0);
    }
    void end() {
        size_t at = open.back();
        open.pop_back();
        uint32_t length = (uint32_t)(bytes.size() - at + 2);
        for (int i = 0; i < 4; i++)
            bytes[at + i] = (unsigned char)(length >> (8 * i));
    }
};

void write_material(Writer &w, const char *name, int r, int g, int b) {
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str(name);
    w.end();
    w.begin(0xA020);
    w.begin(0x0011);
    w.u8(r), w.u8(g), w.u8(b);
    w.end();
    w.end();
    w.begin(0xA040);
    w.begin(0x0030);
    w.u16(40);
    w.end();
    w.end();
    w.end();
}

void write_mesh(Writer &w, int index) {
    char name[32];
    snprintf(name, sizeof name, "Grid%d", index);
    w.begin(0x4000);
    w.str(name);
    w.begin(0x4100);
    w.begin(0x4110);
    w.u16(kGrid * kGrid);
    for (int y = 0; y < kGrid; y++) {
        for (int x = 0; x < kGrid; x++) {
            w.f32((float)x + 200.0f * (float)index);
            w.f32((float)y);
            w.f32(sinf((float)x * 0.1f) * cosf((float)y * 0.13f) * 4.0f);
        }
    }
    w.end();
    w.begin(0x4140);
    w.u16(kGrid * kGrid);
    for (int y = 0; y < kGrid; y++) {
        for (int x = 0; x < kGrid; x++) {
            w.f32((float)x / (kGrid - 1));
            w.f32((float)y / (kGrid - 1));
        }
    }
    w.end();
    int cells = (kGrid - 1) * (kGrid - 1), faces = 2 * cells;
    w.begin(0x4120);
    w.u16((unsigned)faces);
    for (int y = 0; y < kGrid - 1; y++) {
        for (int x = 0; x < kGrid - 1; x++) {
            unsigned a = (unsigned)(y * kGrid + x), b = a + 1, c = a + kGrid, d = c + 1;
            w.u16(a), w.u16(b), w.u16(d), w.u16(7);
            w.u16(a), w.u16(d), w.u16(c), w.u16(7);
        }
    }
    for (int half = 0; half < 2; half++) {
        w.begin(0x4130);
        w.str(half ? "Blue" : "Red");
        w.u16((unsigned)(faces / 2));
        for (int f = half * faces / 2; f < (half + 1) * faces / 2; f++)
            w.u16((unsigned)f);
        w.end();
    }
    w.begin(0x4150);
    for (int f = 0; f < faces; f++)
        w.u32(1);
    w.end();
    w.end(); /* 4120 */
    w.end(); /* 4100 */
    w.end(); /* 4000 */
}

std::string folder;

void remove_bench_file(void) {
    unlink((folder + "large.3ds").c_str());
    rmdir(folder.c_str());
}

/* The folder of the benchmark's model, written on first use and removed at
 * exit. */
const std::string &bench_folder() {
    if (!folder.empty())
        return folder;
    char dir[] = "/tmp/model3ds-bench-XXXXXX";
    if (!mkdtemp(dir))
        abort();
    folder = std::string(dir) + "/";
    Writer w;
    w.begin(0x4D4D);
    w.begin(0x0002);
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    write_material(w, "Red", 200, 30, 30);
    write_material(w, "Blue", 30, 30, 200);
    for (int m = 0; m < kMeshes; m++)
        write_mesh(w, m);
    w.end();
    w.end();
    std::string path = folder + "large.3ds";
    FILE *file = fopen(path.c_str(), "wb");
    if (!file || fwrite(w.bytes.data(), 1, w.bytes.size(), file) != w.bytes.size())
        abort();
    fclose(file);
    atexit(remove_bench_file);
    return folder;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median_ms(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2] * 1000;
}

int face_total(const Scene3ds *scene) {
    int faces = 0;
    for (int m = 0; m < scene->meshCount; m++)
        faces += scene->meshes[m].faceCount;
    return faces;
}

void BM_Model3dsLargeFile(benchmark::State &state) {
    const std::string &folder = bench_folder();
    std::string path = folder + "large.3ds";
    std::vector<double> ours, read, theirs, withNormals;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Scene3ds *scene = model_load(folder.c_str(), "large.3ds");
        ours.push_back(seconds_since(start));
        if (face_total(scene) != kMeshes * 2 * (kGrid - 1) * (kGrid - 1))
            abort();
        model_free(scene);

        start = std::chrono::steady_clock::now();
        FILE *file = fopen(path.c_str(), "rb");
        scene = HRead3dsScene(file);
        fclose(file);
        read.push_back(seconds_since(start));
        model_free(scene);

#ifdef HAVE_LIB3DS
        start = std::chrono::steady_clock::now();
        Lib3dsFile *their = lib3ds_file_load(path.c_str());
        theirs.push_back(seconds_since(start));
        int faces = 0;
        for (Lib3dsMesh *m = their ? their->meshes : NULL; m; m = m->next)
            faces += (int)m->faces;
        if (faces != kMeshes * 2 * (kGrid - 1) * (kGrid - 1))
            abort();
        lib3ds_file_free(their);

        start = std::chrono::steady_clock::now();
        their = lib3ds_file_load(path.c_str());
        for (Lib3dsMesh *m = their ? their->meshes : NULL; m; m = m->next) {
            Lib3dsVector *normals = (Lib3dsVector *)malloc(3 * sizeof(Lib3dsVector) * m->faces);
            lib3ds_mesh_calculate_normals(m, normals);
            benchmark::DoNotOptimize(normals[0][0]);
            free(normals);
        }
        withNormals.push_back(seconds_since(start));
        lib3ds_file_free(their);
#endif
    }
    state.counters["ours"] = median_ms(ours);
    state.counters["ours_read"] = median_ms(read);
#ifdef HAVE_LIB3DS
    state.counters["lib3ds"] = median_ms(theirs);
    state.counters["lib3ds_normals"] = median_ms(withNormals);
    state.counters["lib3ds_over_read"] = median_ms(theirs) / median_ms(read);
    state.counters["lib3ds_over_ours"] = median_ms(withNormals) / median_ms(ours);
#endif
}
BENCHMARK(BM_Model3dsLargeFile)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
