/*
 * feedback.cpp - the feedback effects `efxRadialBlur` and `efxRepeat`.
 *
 * The radial blur copies the frame into a texture again and again, adding
 * each copy back a little more enlarged towards a centre point: a zoom blur
 * that glows, since the passes add. The repeat plays another section type
 * over and over inside its own span: it builds a private inner section from
 * its params and strings past its own, and starts a run of it every period.
 */
#include "sections/feedback.h"

#include "sections/kit.h"
#include "sections/sections.h"

#include "kernel/registry.h"
#include "kernel/warmup.h"
#include "resources/texture.h"

#include <GL/gl.h>
#include <math.h>

/* The frame copy that every radial blur section adds back. */
static int rtTexture = -1;

/* Passes above the limit are cut once per run with one warning. */
static bool passesWarned;

/* ---------------------------------------------------------------------------
 * efxRadialBlur
 * ------------------------------------------------------------------------- */

void preload_efxRadialBlur(void) {
    rtTexture = kit_frameTexture(GL_RGB, 3, TEX_LINEAR | TEX_CLAMP | TEX_MODULATE);
}

void load_efxRadialBlur(void) {
    kit_requireCount(KIT_PARAMS, KIT_EXACTLY, 9, "Nine floats needed in radial blur");
}

void init_efxRadialBlur(void) {}

void render_efxRadialBlur(void) {
    const float *p = mySection->params;
    float L = mySection->localTime, D = mySection->duration;
    float r = L / D;
    float alpha = kit_sweep(p[1], p[3], L, D);
    float step = kit_sweep(p[2], p[4], L, D);
    float cx = kit_mix(p[5], p[7], r);
    float cy = kit_mix(p[6], p[8], r);

    /* Texturing is on between sections; without it the passes would add
     * white sheets. */
    glEnable(GL_TEXTURE_2D);
    kit_begin2d(GL_SRC_ALPHA, GL_ONE);
    tex_bind(rtTexture);
    float passes =
        kit_clampCount(p[0], RADIAL_BLUR_MAX_PASSES, &passesWarned, "efxRadialBlur", "passes");
    /* At no alpha every pass adds nothing: no pass, no copy. */
    if (alpha <= 0.0f)
        passes = 0.0f;
    /* Modulate: each pass adds the copy weighted by alpha. */
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    for (int i = 0; (float)i < passes; i++) {
        float a = step * (float)i;
        float b = 1.0f - a;
        /* The copy holds the passes already added this frame. */
        kit_copyFrame(rtTexture);
        glBegin(GL_QUADS);
        glTexCoord2f(2.0f * cx * a, b);
        glVertex2f(0.0f, 1.0f);
        glTexCoord2f(2.0f * cx * a, 2.0f * cy * a);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(b, 2.0f * cy * a);
        glVertex2f(1.0f, 0.0f);
        glTexCoord2f(b, b);
        glVertex2f(1.0f, 1.0f);
        glEnd();
    }
    kit_end2d();
}

void end_efxRadialBlur(void) {}

/* ---------------------------------------------------------------------------
 * efxRepeat
 * ------------------------------------------------------------------------- */

void preload_efxRepeat(void) {}

void load_efxRepeat(void) {
    Section *repeat = mySection;
    const float *p = repeat->params;
    kit_requireCount(KIT_PARAMS, KIT_AT_LEAST, 3, "%d float(s) needed in repeat", 3);
    kit_requireCount(KIT_STRINGS, KIT_AT_LEAST, 1, "%d string(s) needed in repeat", 1);
    /* A run starts every period and lasts its duration: zero or less of
     * either would start runs without end or divide by nothing. */
    if (!(p[0] > 0.0f))
        dkernel_error("efxRepeat: a period above 0 is needed (%g given)", p[0]);
    if (!(p[1] > 0.0f))
        dkernel_error("efxRepeat: a run duration above 0 is needed (%g given)", p[1]);

    RepeatData *local = kit_newPrivate<RepeatData>("a repeat section");
    Section *inner = (Section *)kit_alloc(sizeof(Section), "a repeat section");
    local->inner = inner;

    inner->type = getSectionByName(repeat->strings[0]);
    if (inner->type < 0)
        dkernel_error("Script: unknown section '%s' in repeat", repeat->strings[0]);
    inner->start = repeat->start;
    inner->duration = p[1];
    inner->end = inner->start + p[1];
    inner->layer = repeat->layer;
    inner->localTime = p[2];
    inner->syncCount = repeat->syncCount;
    for (int i = 0; i < repeat->syncCount; i++)
        inner->syncs[i] = repeat->syncs[i];
    inner->paramCount = repeat->paramCount - 3;
    for (int i = 0; i < inner->paramCount; i++)
        inner->params[i] = p[i + 3];
    inner->stringCount = repeat->stringCount - 1;
    for (int i = 0; i < inner->stringCount; i++)
        inner->strings[i] = repeat->strings[i + 1];
    inner->splineCount = repeat->splineCount;
    for (int i = 0; i < repeat->splineCount; i++) {
        inner->splineFiles[i] = repeat->splineFiles[i];
        inner->splines[i] = repeat->splines[i];
        inner->splineDurations[i] = repeat->splineDurations[i];
    }

    /* An inner type with no section of its own in the played range has not
     * been preloaded (its shared textures would be missing): do it here. */
    dkernel_preloadOnce(inner->type);
    mySection = inner;
    sectionFunction[inner->type].load();
}

/* The inner section goes on the run that the demo time falls in, so a
 * looping demo replays the runs from the first and a late start shows the
 * current run at once. */
void init_efxRepeat(void) {
    Section *repeat = mySection;
    RepeatData *local = kit_private<RepeatData>();
    Section *inner = local->inner;
    float period = repeat->params[0];
    float run = floorf((demoSystem.runTime - repeat->start) / period);
    if (!(run > 0.0f))
        run = 0.0f;
    /* The division may round down across a boundary that the sum reaches. */
    if (repeat->start + (run + 1.0f) * period <= demoSystem.runTime)
        run += 1.0f;
    inner->start = repeat->start + run * period;
    inner->end = inner->start + inner->duration;
    local->startLocal = 0.0f;
    local->running = 0;
}

void render_efxRepeat(void) {
    const float *p = mySection->params;
    float T = demoSystem.runTime;
    float L = mySection->localTime;
    RepeatData *local = kit_private<RepeatData>();
    Section *inner = local->inner;
    const SectionType &type = sectionFunction[inner->type];

    mySection = inner;
    if (!local->running && !(inner->start > T)) {
        inner->localTime = p[2];
        type.init();
        /* A run longer than the period is cut at the next run's start. */
        local->stopTime = p[1] > p[0] ? inner->start + p[0] : inner->end;
        local->startLocal = L;
        local->running = 1;
    }
    if (local->running) {
        inner->localTime = p[2] + L - local->startLocal;
        if (local->stopTime >= T) {
            type.render();
            return;
        }
        /* Runs start at the repeat's start plus whole periods: no drift. */
        inner->start += p[0];
        inner->end = inner->start + inner->duration;
        local->running = 0;
    }
}

void check_efxRepeat(void) {
    Section *inner = kit_private<RepeatData>()->inner;
    SectionCallback check = sectionFunction[inner->type].check;
    if (!check)
        return;
    Section *repeat = mySection;
    mySection = inner;
    check();
    mySection = repeat;
}

/* The first frame of the run that the warm-up's time falls in (its init
 * placed it), drawn as the inner type warms up; the repeat's own record is
 * left to its init, which the real start calls again. */
void warm_efxRepeat(void) {
    Section *repeat = mySection;
    Section *inner = kit_private<RepeatData>()->inner;
    inner->localTime = repeat->params[2];
    dkernel_warmSection(inner);
}

void end_efxRepeat(void) {
    Section *inner = kit_private<RepeatData>()->inner;
    mySection = inner;
    sectionFunction[inner->type].end();
}
