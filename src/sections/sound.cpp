/*
 * sound.cpp - the sound track section `genSound`: the demo's music.
 *
 * load reads the whole music file into memory (a file that cannot be read
 * stops it there) and has the sound layer decode it into a track on a worker
 * thread, so that the other sections load meanwhile; the kernel asks for
 * every section's music once loading is over (genSound_stream), which waits
 * for the decode and stops the demo on its faults as the load did. Every
 * reader of the track below waits for it too. init positions the track at
 * the section's local time and
 * plays it, so the music agrees with the picture after a late start or a
 * looping restart; end leaves it playing. A transport seek also brings back
 * the music of sections that have already ended (seek_genSound). With the
 * script's `sound` off every callback returns at once. The records stay in
 * this module's list until the sound layer closes and releases them.
 */
#include "sections/sections.h"
#include "sections/sound.h"

#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/file.h"
#include "sound/decode.h"
#include "sound/sound.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

struct SoundTrack {
    SoundStream *stream;
    int32_t channel;
    SoundDecoding *decoding; /* until the track is decoded */
};

static SoundTrack *local;
static std::vector<Section *> soundSections; /* sections whose record is alive */

static void release_genSound(void) {
    for (Section *section : soundSections) {
        SoundTrack *track = (SoundTrack *)section->privateData;
        delete track;
        section->privateData = NULL;
    }
    soundSections.clear();
    local = NULL;
}

/* Reads the whole file; exits on failure. Sets `size`. A file past the
 * size bound is refused before anything is read. */
static unsigned char *read_music_file(const char *path, long *size) {
    size_t length = 0;
    int fd = file_openRegular(path, &length);
    if (fd < 0) /* a folder, a FIFO, a device too */
        dkernel_error("File '%s' not found", path);
    if (length > SOUND_FILE_MAX_BYTES) {
        close(fd);
        dkernel_error("%s: %s\n%s", path, sound_limitText(SOUND_DECODE_TOO_LARGE),
                      FMOD_ErrorString(SOUND_ERR_FILE_BAD));
    }
    unsigned char *buffer = (unsigned char *)malloc(length > 0 ? length : 1);
    if (!buffer) {
        close(fd);
        dkernel_error("%s", FMOD_ErrorString(SOUND_ERR_MEMORY));
    }
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, buffer + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    if (got != length) {
        free(buffer);
        dkernel_error("File '%s' not found", path); /* it shrank while read */
    }
    *size = (long)length;
    return buffer;
}

void preload_genSound(void) {}

void load_genSound(void) {
    if (!demoSystem.sound)
        return;
    if (mySection->stringCount != 1)
        dkernel_error("One string needed in sound");

    if (soundSections.empty())
        sound_atClose(release_genSound);
    local = new SoundTrack();
    local->channel = -1;
    mySection->privateData = local;
    soundSections.push_back(mySection);

    long size = 0;
    unsigned char *file = read_music_file(mySection->strings[0], &size);
    local->decoding = sound_streamBegin(file, size);
    if (!local->decoding)
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
}

/* The section's track once decoded; a decode that failed stops the demo. */
static SoundTrack *track_ready(const Section *section) {
    SoundTrack *track = (SoundTrack *)section->privateData;
    if (!track || !track->decoding)
        return track;
    track->stream = sound_streamFinish(track->decoding);
    track->decoding = NULL;
    if (!track->stream && sound_errorDetail()[0])
        dkernel_error("%s: %s\n%s", section->strings[0], sound_errorDetail(),
                      FMOD_ErrorString(sound_getError()));
    if (!track->stream)
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
    return track;
}

void init_genSound(void) {
    if (!demoSystem.sound)
        return;
    local = track_ready(mySection);

    if (mySection->localTime > 0.0f) {
        float milliseconds = mySection->localTime * 1000.0f;
        /* Times beyond the range are past any music's end; the layer refuses
         * them like any other position past the end. */
        unsigned int position =
            milliseconds >= 4294967296.0f ? UINT_MAX : (unsigned int)milliseconds;
        if (!sound_streamSeek(local->stream, position)) {
            /* The script or the command line put the start there; a seek
             * there just finds the music over. */
            if (!demoSystem.seeking)
                dkernel_error("%s", FMOD_ErrorString(sound_getError()));
            local->channel = -1;
            return;
        }
    }
    local->channel = sound_streamPlay(local->stream);
    if (local->channel < 0)
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
}

void render_genSound(void) {}

void seek_genSound(float t) {
    if (!demoSystem.sound)
        return;
    for (Section *section : soundSections) {
        if (section->start > t || !(section->end < t))
            continue; /* not begun, or still running: the scheduler starts it */
        SoundTrack *track = track_ready(section);
        if (track->stream)
            track->channel = sound_startTrack(track->stream, (double)(t - section->start));
    }
}

SoundStream *genSound_stream(const Section *section) {
    const SoundTrack *track = demoSystem.sound ? track_ready(section) : NULL;
    return track ? track->stream : NULL;
}

void end_genSound(void) {
    if (!demoSystem.sound)
        return;
    local = (SoundTrack *)mySection->privateData;
}
