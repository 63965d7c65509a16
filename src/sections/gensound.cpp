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
 * every callback returns at once. A decoded track is kept in the file cache
 * while its file is unchanged, so a reload plays it without decoding again;
 * the k-th section naming a file takes the k-th track of it, so sections
 * that sound together never share one. A record stays in this module's list
 * until its section is dropped or the sound layer closes.
 */
#include "sections/gensound.h"
#include "sections/kit.h"
#include "sections/sections.h"

#include "kernel/demo.h"
#include "kernel/registry.h"
#include "resources/cache.h"
#include "resources/file.h"
#include "sound/decode.h"
#include "sound/sound.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

struct SoundTrack {
    SoundStream *stream = NULL;
    int32_t channel = -1;
    SoundDecoding *decoding = NULL; /* until the track is decoded */
    /* the file as it was read, for the cache once decoded */
    FileStamp stamp = {};
    bool stamped = false;
    long use = 0; /* sections before this one that name the same file */
};

static SoundTrack *local;
static std::vector<Section *> soundSections; /* sections whose record is alive */
/* Decodings that prefetch began, until their section's load takes them. */
static std::map<const Section *, SoundDecoding *> prefetched;
static bool releaseHooked;

/* The sound layer has joined and freed every decoding and track by now. */
static void release_genSound(void) {
    cache_forget("music");
    for (Section *section : soundSections)
        kit_deletePrivate<SoundTrack>(section);
    soundSections.clear();
    prefetched.clear();
    releaseHooked = false;
    local = NULL;
}

static void forget_section(void *section) {
    soundSections.erase(std::remove(soundSections.begin(), soundSections.end(), section),
                        soundSections.end());
    if (local == ((Section *)section)->privateData)
        local = NULL;
}

static void destroy_stream(void *stream) {
    sound_streamClose((SoundStream *)stream);
}

/* Which use of its file the section is, in script order. */
static long file_use(const Section *section) {
    long use = 0;
    for (const Section *s = demoSystem.sectionList; s && s != section; s = s->next)
        if (s->type == section->type && s->stringCount == 1 &&
            strcmp(s->strings[0], section->strings[0]) == 0)
            use++;
    return use;
}

static void hook_release(void) {
    if (!releaseHooked)
        sound_atClose(release_genSound);
    releaseHooked = true;
}

/* The whole music file in a block to free(), its length in `size`; exits on
 * failure. A file past the size bound is refused before anything is read. */
static unsigned char *read_music_file(const char *path, long *size) {
    size_t length = 0;
    unsigned char *buffer = file_readAll(path, &length, SOUND_FILE_MAX_BYTES);
    if (!buffer && errno == EFBIG)
        dkernel_error("%s: %s\n%s", path, sound_limitText(SOUND_DECODE_TOO_LARGE),
                      FMOD_ErrorString(SOUND_ERR_FILE_BAD));
    if (!buffer && errno == ENOMEM)
        dkernel_error("%s", FMOD_ErrorString(SOUND_ERR_MEMORY));
    if (!buffer) /* a folder, a FIFO, a device too; or it shrank while read */
        dkernel_error("File '%s' not found", path);
    *size = (long)length;
    return buffer;
}

void preload_genSound(void) {}

void load_genSound(void) {
    if (!demoSystem.sound)
        return;
    kit_requireCount(KIT_STRINGS, KIT_EXACTLY, 1, "One string needed in sound");

    hook_release();
    kit_hold(forget_section, mySection);
    soundSections.push_back(mySection);
    local = kit_makePrivate<SoundTrack>("a sound section");
    local->use = file_use(mySection);

    local->stream = (SoundStream *)cache_find("music", mySection->strings[0], local->use);
    if (local->stream)
        return;
    local->stamped = file_stamp(mySection->strings[0], &local->stamp);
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
    size_t size = 0;
    unsigned char *file = file_readAll(mySection->strings[0], &size, SOUND_FILE_MAX_BYTES);
    if (!file)
        return;
    SoundDecoding *decoding = sound_streamBegin(file, (long)size);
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
    if (track->stream && track->stamped)
        cache_put("music", section->strings[0], track->use, track->stamp, track->stream,
                  destroy_stream);
    if (!track->stream && sound_errorDetail()[0])
        dkernel_error("%s: %s\n%s", section->strings[0], sound_errorDetail(),
                      FMOD_ErrorString(sound_getError()));
    if (!track->stream)
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
    return track;
}

/* Where init begins the music: the local time of the section's first frame. */
static unsigned int start_position(float localTime) {
    float milliseconds = localTime * 1000.0f;
    /* Times beyond the range are past any music's end; the layer refuses
     * them like any other position past the end. */
    return milliseconds >= 4294967296.0f ? UINT_MAX : (unsigned int)milliseconds;
}

void check_genSound(void) {
    /* Started late by demo_start, the section's first frame is there, with
     * no frame time before it. */
    float localTime = demoSystem.demo_start - mySection->start;
    if (!demoSystem.sound || !dkernel_inPlayedRange(mySection) || !(localTime > 0.0f))
        return;
    if (!sound_streamSeek(genSound_stream(mySection), start_position(localTime)))
        dkernel_error("%s", FMOD_ErrorString(sound_getError()));
}

void init_genSound(void) {
    if (!demoSystem.sound)
        return;
    local = track_ready(mySection);

    if (mySection->localTime > 0.0f) {
        if (!sound_streamSeek(local->stream, start_position(mySection->localTime))) {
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
