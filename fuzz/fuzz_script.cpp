/*
 * fuzz_script.cpp - libFuzzer target for the script reader.
 *
 * Each input is written to a temporary file that dkernel_loadScript reads,
 * with the fatal exit turned into an exception, and then the collecting
 * reader of the check (dkernel_readScript). The section list each built is
 * freed afterwards (the demo itself keeps it for the whole run; the global
 * strings stay the reader's), and a file descriptor left open by a hooked
 * error counts as a crash.
 */
#include "kernel/demo.h"
#include "sections/section_types.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

struct FuzzFatal {};

static void fuzz_throw(const char *) {
    throw FuzzFatal();
}

static std::string fuzzPath;
static const char *defaultName; /* demo_name before any script sets it */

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

static void fuzz_loadScript(void) {
    demoSystem.scriptPath = fuzzPath.c_str();
    try {
        dkernel_loadScript();
    } catch (const FuzzFatal &) {
    }
}

/* The check's reader keeps every fault; the fuzzer only counts them. */
static void fuzz_takeFault(void *context, const ScriptFault *fault) {
    if (!memchr(fault->message, '\0', sizeof fault->message))
        abort();
    (*(int *)context)++;
}

static void fuzz_freeScript(void) {
    dkernel_freeScript();
    /* The reader keeps its copy of demo_name and frees it when the next
     * script sets another: freeing it here would free it twice. */
    demoSystem.demo_name = defaultName;
}

/* The lowest free descriptor: the one an open that leaked would have taken. */
static int fuzz_lowestFreeFd(void) {
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0)
        abort();
    close(fd);
    return fd;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sections_register();
    /* A file in memory: a disk-backed /tmp makes every input several times
     * slower. */
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(dir) + "/fuzz-script-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        perror("mkstemp");
        abort();
    }
    close(fd);
    fuzzPath = pattern;
    atexit(fuzz_removeFile);

    dkernel_errorHook = fuzz_throw;
    fuzz_writeFile(NULL, 0);
    fuzz_loadScript();
    defaultName = demoSystem.demo_name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_writeFile(data, size);
    int freeFd = fuzz_lowestFreeFd();
    fuzz_loadScript();
    if (fuzz_lowestFreeFd() != freeFd) {
        fprintf(stderr, "fuzz_script: the script reader left a file open\n");
        abort();
    }
    fuzz_freeScript();

    int faults = 0;
    if (!dkernel_readScript(fuzz_takeFault, &faults))
        abort(); /* the file is there */
    if (fuzz_lowestFreeFd() != freeFd) {
        fprintf(stderr, "fuzz_script: the collecting reader left a file open\n");
        abort();
    }
    fuzz_freeScript();
    return 0;
}
