/*
 * fresh_memory.cpp - what this machine charges for memory a process touches
 * for the first time, per MB: on 2 MB pages (as the player's heap is
 * advised) and on 4 KB pages, against writing the same memory again. Start-up
 * touches some 100 MB more for the default demo than for its loading section
 * alone (bench/startup.sh prints both); this says what that costs here.
 * Virtual machines whose host backs guest memory lazily charge far more the
 * first time a page is handed out than a bare machine does.
 * Usage: fresh_memory [MB] (default 100)
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#define HUGE_PAGE ((size_t)2 << 20)

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Milliseconds per MB to touch `bytes` fresh bytes, one write per 4 KB, and
 * to write them all again. */
static bool measure(size_t bytes, bool hugePages, double *first, double *again) {
    void *mapping = mmap(NULL, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    char *block = (char *)(((uintptr_t)mapping + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
    madvise(block, bytes, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    double megabytes = (double)bytes / (double)(1 << 20);
    double start = now();
    for (size_t i = 0; i < bytes; i += 4096)
        block[i] = 1;
    *first = (now() - start) * 1e3 / megabytes;
    start = now();
    memset(block, 2, bytes);
    *again = (now() - start) * 1e3 / megabytes;
    munmap(mapping, bytes + HUGE_PAGE);
    return true;
}

int main(int argc, char **argv) {
    long megabytes = argc > 1 ? atol(argv[1]) : 100;
    if (megabytes <= 0) {
        fprintf(stderr, "usage: fresh_memory [MB]\n");
        return 2;
    }
    size_t bytes = (size_t)megabytes << 20;
    printf("== Fresh memory, %ld MB: first touch against writing it again ==\n", megabytes);
    const struct {
        const char *name;
        bool huge;
    } kinds[] = {{"2 MB pages", true}, {"4 KB pages", false}};
    for (const auto &kind : kinds) {
        double first, again;
        if (!measure(bytes, kind.huge, &first, &again)) {
            fprintf(stderr, "fresh_memory: cannot map %ld MB\n", megabytes);
            return 1;
        }
        printf("%-10s  first touch %6.2f ms/MB  again %5.3f ms/MB  (%.0f×)\n", kind.name, first,
               again, first / again);
    }
    return 0;
}
