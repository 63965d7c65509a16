/*
 * bench.h - the benchmark: the score at shutdown and, with `bench 2`, the
 * render time of each section type.
 *
 * With `bench 2`, each render is timed between two glFinish calls: the
 * software renderer draws on other threads, and timer queries cannot split a
 * frame into sections there. A type's cost in a frame is the time of all its
 * sections together.
 */
#ifndef DEMO_OUTPUT_BENCH_H
#define DEMO_OUTPUT_BENCH_H

struct Section;

/* The section's render callback; timed with `bench 2`. */
void bench_render(Section *section);

/* Ends the frame's costs; the scheduler calls it after the render pass. */
void bench_endFrame(void);

/* At shutdown, with `bench` on and a demo time above 0: "Score: %.2f" (no
 * line feed), frameCount / runTime * 10000 / 60 in single precision; with
 * `bench 2` a line feed and, per type that drew, its mean and worst time per
 * frame in ms. */
void bench_report(void);

#endif
