/*
 * fuzz_sections.cpp - libFuzzer target for the section types' load checks.
 *
 * Each input is a script: read as the player reads it, then loaded by the
 * scheduler's own start-up (splines, every type's preload, every section's
 * load checks, the loading screen between them), with the fatal exit turned
 * into an exception that ends the input as it would end the player; then the demo is dropped as a
 * reload drops it (what each section's load made released, the file cache swept), so the
 * release of half-loaded sections is fuzzed too. The types make and upload
 * textures, so a GL context is needed: the target runs under a display (scripts/with-display.sh),
 * in timed mode. It works from the source tree, so scripts name the test fixtures and the default
 * demo's files by relative paths; the window keeps the size it opened with, whatever a script asks,
 * and the music is off (the music decoders have their own target).
 */
#include "gl/gldrv.h"
#include "kernel/demo.h"
#include "kernel/registry.h"
#include "kernel/reload.h"
#include "resources/cache.h"
#include "resources/texture.h"
#include "sections/section_types.h"

#include <GL/gl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

struct FuzzFatal {};

static bool verbose; /* FUZZ_VERBOSE set: each input's fatal message */

static void fuzz_throw(const char *message) {
    if (verbose)
        fprintf(stderr, "fuzz_sections: %s\n", message);
    throw FuzzFatal();
}

static std::string fuzzPath;
static const char *defaultName;
static GlDriver window;    /* the driver's record as the window opened */
static int windowTextures; /* the driver's own, made with the window */

static void fuzz_removeFile(void) {
    unlink(fuzzPath.c_str());
}

static void fuzz_writeFile(const uint8_t *data, size_t size) {
    FILE *file = fopen(fuzzPath.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(fuzzPath.c_str());
        abort();
    }
}

/* The demo goes as a reload drops it; then what preloads made and the
 * cache's pictures go too, so that every input starts as the player does
 * (the records the types keep are left: leaks are not checked). */
static void fuzz_reset(void) {
    dkernel_dropDemo();
    cache_clear();
    demoSystem.demo_name = defaultName; /* the reader's copy stays its own */
    for (int i = windowTextures; i < tex_number; i++)
        tex_free(i); /* the GL texture too */
    tex_number = windowTextures;
    tex_reset_bind();
    memset(sectionPreloaded, 0, sizeof sectionPreloaded);
    mySection = NULL;
}

static void fuzz_load(void) {
    demoSystem.scriptPath = fuzzPath.c_str();
    try {
        dkernel_loadScript();
        glDriver = window;
        demoSystem.sound = 0;
        demoSystem.record = 0;
        cache_beginLoad();
        init_sectionQueues();
    } catch (const FuzzFatal &) {
    }
    cache_endLoad(true);
    glDriver = window;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sections_register();
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(dir) + "/fuzz-sections-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        perror("mkstemp");
        abort();
    }
    close(fd);
    fuzzPath = pattern;
    atexit(fuzz_removeFile);
    if (chdir(FUZZ_SOURCE_DIR) != 0) {
        perror(FUZZ_SOURCE_DIR);
        abort();
    }

    demoSystem.demo_name = "fuzz sections";
    defaultName = demoSystem.demo_name;
    demoSystem.sound = 0;
    gldrv_create();
    glDriver.fullscreen = 0;
    glDriver.width = 320;
    glDriver.height = 240;
    glDriver.rttWidth = 128;
    glDriver.rttHeight = 128;
    gldrv_init(demoSystem.demo_name);
    window = glDriver;
    windowTextures = tex_number;
    dkernel_errorHook = fuzz_throw;
    verbose = getenv("FUZZ_VERBOSE") != NULL;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_writeFile(data, size);
    fuzz_load();
    fuzz_reset();
    return 0;
}
