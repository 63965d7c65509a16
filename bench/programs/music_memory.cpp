/*
 * music_memory.cpp - what decoding one music file costs in memory, per
 * minute of music: the track it leaves, the resident growth it leaves, and
 * the peak resident growth while it decodes (the file's bytes, read before,
 * are not counted). bench/music_memory.sh runs it
 * on a few formats, one process per file so that each peak is its own.
 * Usage: music_memory FILE
 */
#include "sound/decode.h"
#include "sound/sound.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/* A line of /proc/self/status in bytes: VmRSS (resident now) or VmHWM (the
 * peak since the last reset_peak). */
static double resident(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    double kb = 0.0;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, field, strlen(field)) == 0)
            kb = atof(line + strlen(field));
    if (status)
        fclose(status);
    return kb * 1024.0;
}

/* Starts the peak afresh from the present size (Linux 4.0 and later). */
static void reset_peak(void) {
    FILE *refs = fopen("/proc/self/clear_refs", "w");
    if (refs) {
        fputs("5", refs);
        fclose(refs);
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: music_memory FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    reset_peak();
    double before = resident("VmRSS:");
    std::vector<int16_t> pcm;
    int result = sound_decode(file.data(), file.size(), SOUND_RATE, &pcm);
    double peak = resident("VmHWM:"), after = resident("VmRSS:");
    if (result != SOUND_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], FMOD_ErrorString(result));
        return 1;
    }
    double minutes = (double)pcm.size() / 2 / SOUND_RATE / 60.0;
    const double mb = 1e6;
    printf("%-16s %5.2f min  file %7.2f MB  track %5.2f MB/min  resident after +%5.2f "
           "MB/min  peak while decoding +%5.2f MB/min\n",
           strrchr(argv[1], '/') ? strrchr(argv[1], '/') + 1 : argv[1], minutes,
           (double)file.size() / mb, (double)pcm.capacity() * 2 / mb / minutes,
           (after - before) / mb / minutes, (peak - before) / mb / minutes);
    return 0;
}
