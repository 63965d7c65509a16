/*
 * fuzz_music.cpp - libFuzzer target for the music decoder: the bytes of a
 * file in, a mix-rate track or an error out.
 *
 * Whatever the bytes, the decoder must read only them, end, and answer with
 * one of its codes; a track it accepts is whole stereo frames within the
 * length limit, and a refusal leaves the caller's samples as they were.
 */
#include "sound/decode.h"
#include "sound/sound.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FUZZ_RATE 44100

static void fuzz_fail(const char *what, int result, size_t samples) {
    fprintf(stderr, "fuzz_music: %s (result %d, %zu samples)\n", what, result, samples);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    /* A copy of exactly `size` bytes, so that any read past it is caught. */
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    if (!copy)
        return 0;
    memcpy(copy, data, size);
    std::vector<int16_t> pcm;
    int result = sound_decode(copy, size, FUZZ_RATE, &pcm);
    free(copy);

    switch (result) {
    case SOUND_OK:
        if (pcm.empty() || pcm.size() % 2 != 0 ||
            pcm.size() > (size_t)SOUND_TRACK_MAX_SECONDS * FUZZ_RATE * 2)
            fuzz_fail("accepted a track of a wrong size", result, pcm.size());
        break;
    case SOUND_ERR_FILE_FORMAT:
    case SOUND_ERR_FILE_BAD:
    case SOUND_ERR_MEMORY:
    case SOUND_DECODE_TOO_LONG:
    case SOUND_DECODE_TOO_MANY_CHANNELS:
        if (!pcm.empty())
            fuzz_fail("refused, but left samples behind", result, pcm.size());
        break;
    default:
        fuzz_fail("answered with no code of its own", result, pcm.size());
    }
    return 0;
}
