/*
 * warmup.h - drawing the timeline once off screen during loading.
 *
 * A software renderer builds the machine code for a combination of drawing
 * state at its first use, which takes tens of milliseconds: a visible hitch
 * in the middle of the demo. After loading, dkernel_warmUp draws, for every
 * moment where the set of running sections changes, one frame of those
 * sections in layer order into the render area, without showing or recording
 * it, and then puts back everything it touched: the random generator, the
 * clock fields, every section's local time, the texture bind cache, the
 * OpenGL state and the matrices. The first timeline frame clears the render
 * area.
 *
 * A section type takes part when its line in sections/section_types.h has
 * the trait SECTION_WARMS_UP. Give it only if running its init and then its
 * render at any time leaves nothing behind that its next init does not set
 * again (the scheduler calls init when the section really starts): no sound
 * started, no free camera moved, no texture that a later frame reads before
 * writing, no counters. Types without it are skipped; the frames still hold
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

#endif
