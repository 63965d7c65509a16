/*
 * warmup.h - drawing the timeline once off screen during loading.
 *
 * A software renderer builds the machine code for a combination of drawing
 * state at its first use, which takes tens of milliseconds: a visible hitch
 * in the middle of the demo. After loading, dkernel_warmUp draws, for every
 * moment where the set of running sections changes, one frame of those
 * sections in layer order into the render area, without showing or recording
 * it, and then puts back everything it touched: the random generator, the
 * clock fields, debug mode, every section's local time, the texture bind
 * cache, the OpenGL state and the matrices. The first timeline frame clears
 * the render area.
 *
 * What the frames of a play depend on besides: Mesa collects the vertices of
 * glBegin/glEnd in one buffer across frames and draws a batch where it fills,
 * and where a batch ends moves the last bit of a few pixels. A recording or
 * an export keeps its frames' bytes, so there the warm-up draws in two
 * passes: first the types with SECTION_WARMS_UP_DIRECTLY straight into the
 * frame (the frames always followed their vertices), then every other type
 * through a display list, compiled and then called, whose vertices never
 * enter that buffer. A type's render that asks OpenGL for state it set
 * itself gets, while a list compiles, the state from before: that only
 * changes the warm-up's own picture. Live play has no bytes to keep: every
 * type is drawn directly, as its frames will be, which also builds the code
 * that only the direct path uses (a list's quads reach the renderer by
 * another road).
 *
 * A section type takes part when its line in sections/section_types.h has
 * the trait SECTION_WARMS_UP (or _DIRECTLY) or a warm hook. Give the trait
 * only if running its init and then its render at any time leaves nothing
 * behind that its next init does not set again (the scheduler calls init
 * when the section really starts): no sound started, no texture that a later
 * frame reads before writing, no counters. A type whose render carries state
 * from frame to frame gives a warm hook instead, which draws like the render
 * and puts that state back. Other types are skipped; the frames still hold
 * the others. So is a section whose type's render-time check fails: the
 * warm-up raises no fault, a play meets it in the frame that renders it.
 */
#ifndef DEMO_KERNEL_WARMUP_H
#define DEMO_KERNEL_WARMUP_H

struct Section;

/* Called by start-up once the sections are loaded and queued. */
void dkernel_warmUp(void);

/* True when sections of this type take part in the warm-up. */
bool dkernel_warmsUp(const Section *section);

/* For a type that draws another section itself (the repeat) from its warm
 * hook: the section's init and then its warm-up frame, nothing when its type
 * takes no part. */
void dkernel_warmSection(Section *section);

#endif
