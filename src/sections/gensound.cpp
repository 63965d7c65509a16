/*
 * gensound.cpp - the sound track section `genSound`: the demo's music.
 *
 * load reads the whole music file into memory (a file that cannot be read
 * stops it there) and has the sound layer decode it into a track on a worker
 * thread, so that the other sections load meanwhile. prefetch does the same
 * before the window opens, where it can without a fault, and load takes that
 * decoding over (a file prefetch could not read, load reads and meets the
 * fault in its place): a long track decodes while the window opens. The
 * kernel asks for every section's music once loading is over
 * (genSound_stream), which waits for the decode and stops the demo on its
 * faults as the load did. Every reader of the track below waits for it too.
 * init positions the track at the section's local time and plays it, so the
 * music agrees with the picture after a late start or a looping restart; end
 * leaves it playing. A transport seek also brings back the music of sections
 * that have already ended (seek_genSound). With the script's `sound` off
 * every callback returns at once. The records stay in this module's list
 * until the sound layer closes and releases them.
 */
#include "sections/gensound.h"
#include "sections/kit.h"
#include "sections/sections.h"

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

#include <map>
#include <vector>

struct SoundTrack {
    SoundStream *stream;
    int32_t channel;
    SoundDecoding *decoding; /* until the track is decoded */
};

static SoundTrack *local;
static std::vector<Section *> soundSections; /* sections whose record is alive */
/* Decodings that prefetch began, until their section's load takes them. */
static std::map<const Section *, SoundDecoding *> prefetched;
static bool releaseHooked;

/* The sound layer has joined and freed every decoding by now. */
static void release_genSound(void) {
    for (Section *section : soundSections) {
        SoundTrack *track = (SoundTrack *)section->privateData;
        delete track;
        section->privateData = NULL;
    }
    soundSections.clear();
    prefetched.clear();
    releaseHooked = false;
    local = NULL;
}

static void hook_release(void) {
    if (!releaseHooked)
        sound_atClose(release_genSound);
    releaseHooked = true;
}

/* Why a music file could not be read into memory. */
enum MusicRead { MUSIC_READ, MUSIC_NOT_FOUND, MUSIC_TOO_LARGE, MUSIC_NO_MEMORY };

/* The whole file in a block to free(), its length in `size`; null with the
 * reason in `why`. A file past the size bound is refused before anything is
 * read. */
static unsigned char *read_music_bytes(const char *path, long *size, MusicRead *why) {
    size_t length = 0;
    int fd = file_openRegular(path, &length);
    if (fd < 0) { /* a folder, a FIFO, a device too */
        *why = MUSIC_NOT_FOUND;
        return NULL;
    }
    if (length > SOUND_FILE_MAX_BYTES) {
        close(fd);
        *why = MUSIC_TOO_LARGE;
        return NULL;
    }
    unsigned char *buffer = (unsigned char *)malloc(length > 0 ? length : 1);
    if (!buffer) {
        close(fd);
        *why = MUSIC_NO_MEMORY;
        return NULL;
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
        *why = MUSIC_NOT_FOUND; /* it shrank while read */
        return NULL;
    }
    *size = (long)length;
    *why = MUSIC_READ;
    return buffer;
}

/* The same; exits on failure. */
static unsigned char *read_music_file(const char *path, long *size) {
    MusicRead why = MUSIC_READ;
    unsigned char *buffer = read_music_bytes(path, size, &why);
    switch (why) {
    case MUSIC_READ:
        break;
    case MUSIC_NOT_FOUND:
        dkernel_error("File '%s' not found", path);
    case MUSIC_TOO_LARGE:
        dkernel_error("%s: %s\n%s", path, sound_limitText(SOUND_DECODE_TOO_LARGE),
                      FMOD_ErrorString(SOUND_ERR_FILE_BAD));
    case MUSIC_NO_MEMORY:
        dkernel_error("%s", FMOD_ErrorString(SOUND_ERR_MEMORY));
    }
    return buffer;
}

void preload_genSound(void) {}

void load_genSound(void) {
    if (!demoSystem.sound)
        return;
    kit_requireCount(KIT_STRINGS, KIT_EXACTLY, 1, "One string needed in sound");

    hook_release();
    local = new SoundTrack();
    local->channel = -1;
    mySection->privateData = local;
    soundSections.push_back(mySection);

    auto early = prefetched.find(mySection);
    if (early != prefetched.end()) {
        local->decoding = early->second;
        prefetched.erase(early);
        return;
    }
    long size = 0;
    unsigned char *file = read_music_file(mySection->strings[0], &size);
    local->decoding = sound_streamBegin(file, size);
    if (!local->decoding)
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
}

void prefetch_genSound(void) {
    if (!demoSystem.sound || !kit_hasCount(KIT_STRINGS, KIT_EXACTLY, 1) ||
        prefetched.count(mySection))
        return;
    long size = 0;
    MusicRead why = MUSIC_READ;
    unsigned char *file = read_music_bytes(mySection->strings[0], &size, &why);
    if (!file)
        return;
    SoundDecoding *decoding = sound_streamBegin(file, size);
    if (!decoding)
        return;
    hook_release();
    prefetched[mySection] = decoding;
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
