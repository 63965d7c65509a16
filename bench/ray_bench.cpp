/*
 * Rays by the segment: one gen3DRay ray with glow 3 (three passes of widths
 * 3, 2, 1) across a 512x512 render area, at 100 and at 10,000 segments,
 * renders alternating, each timed to glFinish; the figure is the ratio of
 * the medians, which holds the per-segment cost against the per-ray cost.
 * The section batches its lines by pass wherever their order cannot show,
 * that is without depth writes (timed with the depth test on and writes
 * off); with depth writes on it keeps their order, a line at a time (timed
 * too). Beside them the same rays drawn the way they were before the
 * batching (one glBegin/glEnd and one glLineWidth per line of each pass), in
 * the same run.
 *
 * The ray runs from x 20 to x 492 along row 256 in anchored mode with
 * offsets of at most 0.2 pixel, a new shape for every ray, so the pixels
 * drawn grow little with the segments: what grows is the work per segment.
 * A separate program from demo_bench: it opens its own window.
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "player/mainloop.h"
#include "resources/spline.h"
#include "scene/random.h"
#include "sections/rays.h"
#include "sections/section_types.h"

#include <benchmark/benchmark.h>
#include <GL/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#define BENCH_SIZE 512

/* A spline of one constant key. */
static Motion *constant_motion(std::vector<float> values) {
    Motion *motion = (Motion *)calloc(1, sizeof(Motion));
    motion->keys = (MotionKey *)calloc(1, sizeof(MotionKey));
    std::copy(values.begin(), values.end(), motion->keys[0].values);
    motion->keyCount = 1;
    motion->channels = (int)values.size();
    motion->duration = 1.0f;
    return motion;
}

static void open_window(void) {
    static bool open;
    if (open)
        return;
    dkernel_tuneMemory(); /* as the player runs */
    sections_register();
    demoSystem.sound = 0;
    demoSystem.demo_name = "ray bench";
    gldrv_create();
    glDriver.fullscreen = 0;
    glDriver.width = glDriver.height = BENCH_SIZE;
    glDriver.rttWidth = glDriver.rttHeight = BENCH_SIZE;
    gldrv_init(demoSystem.demo_name);
    open = true;
}

/* A loaded ray section of `segments` segments, glow 3, one ray a frame. */
static Section *ray_section(int segments) {
    Section *section = (Section *)calloc(1, sizeof(Section));
    section->type = getSectionByName("gen3DRay");
    section->end = section->duration = 1.0f;
    section->paramCount = 2;
    section->params[0] = 1.0f;
    section->params[1] = (float)segments;
    section->splineCount = 2;
    section->splines[0] = constant_motion({20, 256.5f, 0, 492, 256.5f, 0, 0.2f, 3, 1, 1});
    section->splines[1] = constant_motion({0.3f, 0.5f, 1});
    mySection = section;
    sectionFunction[section->type].load();
    return section;
}

/* The ray drawn as before: every pass of every segment a draw of its own. */
static void render_immediate(Section *section) {
    RayState *ray = (RayState *)section->privateData;
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    ray_trace(ray);
    for (int j = 0; j < ray->segments; j++) {
        const Vector *p = &ray->points[j], *q = &ray->points[j + 1];
        for (int k = 0; (float)k < ray->glow; k++) {
            glLineWidth(ray->glow - (float)k);
            glColor4f(ray->color[0], ray->color[1], ray->color[2], (float)(k + 1) / ray->glow);
            glBegin(GL_LINES);
            glVertex3f(p->x, p->y, p->z);
            glVertex3f(q->x, q->y, q->z);
            glEnd();
        }
    }
    glLineWidth(1.0f);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
}

static void render_section(Section *section) {
    mySection = section;
    sectionFunction[section->type].render();
}

static void render_batched(Section *section) {
    glDepthMask(GL_FALSE);
    render_section(section);
    glDepthMask(GL_TRUE);
}

static double seconds(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/* One timed render on a cleared render area. */
static double timed(void (*render)(Section *), Section *section) {
    gldrv_initRender();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, BENCH_SIZE, 0, BENCH_SIZE, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFinish();
    double start = seconds();
    render(section);
    glFinish();
    return seconds() - start;
}

/* Counters: median ms at 100 and 10,000 segments and their ratio, batched
 * (no depth writes), with depth writes, and drawn as before. */
static void BM_RayGlow3Of100Against10000Segments(benchmark::State &state) {
    open_window();
    rand_seed(0, 0);
    Section *small = ray_section(100), *large = ray_section(10000);
    std::vector<double> batched[2], writes[2], immediate[2];
    for (auto _ : state) {
        batched[0].push_back(timed(render_batched, small));
        batched[1].push_back(timed(render_batched, large));
        writes[0].push_back(timed(render_section, small));
        writes[1].push_back(timed(render_section, large));
        immediate[0].push_back(timed(render_immediate, small));
        immediate[1].push_back(timed(render_immediate, large));
    }
    state.counters["ms_100"] = median(batched[0]) * 1e3;
    state.counters["ms_10000"] = median(batched[1]) * 1e3;
    state.counters["ratio"] = median(batched[1]) / median(batched[0]);
    state.counters["writes_ms_100"] = median(writes[0]) * 1e3;
    state.counters["writes_ms_10000"] = median(writes[1]) * 1e3;
    state.counters["writes_ratio"] = median(writes[1]) / median(writes[0]);
    state.counters["before_ms_100"] = median(immediate[0]) * 1e3;
    state.counters["before_ms_10000"] = median(immediate[1]) * 1e3;
    state.counters["before_ratio"] = median(immediate[1]) / median(immediate[0]);
}
BENCHMARK(BM_RayGlow3Of100Against10000Segments)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
