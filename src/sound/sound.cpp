/*
 * sound.cpp - the sound layer over SDL_mixer.
 *
 * SDL_mixer mixes on SDL's audio thread and decodes the music stream from an
 * SDL_RWops over the caller's memory. It plays one music stream at a time,
 * outside its sample channels, so the layer keeps channel 0 of the 32 for it.
 * SDL_mixer can only position music that plays and cannot tell an Ogg
 * stream's length, so the layer keeps a pending position per stream and asks
 * libvorbisfile for the length. The load figure comes from a post-mix hook
 * that runs on the audio thread and reads that thread's CPU clock.
 */
#include "sound/sound.h"

#include "kernel/demo.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <string.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <climits>
#include <vector>

#define CPU_WINDOW 0.25 /* seconds of audio per published load figure */

struct SoundStream {
    Mix_Music *music;
    SDL_RWops *source;
    int positionable;     /* 1 when positions in milliseconds work */
    double lengthMs;      /* valid when positionable */
    unsigned int pending; /* position applied by the next play */
};

static int soundStarted;
static int soundError;
static std::vector<SoundStream *> soundStreams;
static SoundStream *soundPlaying; /* the stream last put on the music channel */
static std::vector<void (*)(void)> soundReleases;

/* Audio thread only, reset before the hook is installed. */
static double cpuBytesPerSecond;
static double cpuLast;
static int cpuPrimed;
static double cpuSpent;
static double cpuAudio;
static std::atomic<float> cpuLoad;

static const char *const soundErrorTexts[] = {
    "No errors",
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
    "This command failed because FSOUND_Init was not called",
    "Error initializing output device.",
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",
    "Unknown file format",
    "Error loading file",
    "Not enough memory ",
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

const char *FMOD_ErrorString(int code) {
    if (code < 0 || code >= (int)(sizeof soundErrorTexts / sizeof soundErrorTexts[0]))
        return "Unknown error";
    return soundErrorTexts[code];
}

int sound_getError(void) {
    return soundError;
}

/* Leaves the code behind and gives the failure result of a call. */
static int sound_fail(int code) {
    soundError = code;
    return 0;
}

static SoundStream *sound_failOpen(int code) {
    soundError = code;
    return NULL;
}

static int sound_failPlay(int code) {
    soundError = code;
    return -1;
}

/* ---------------------------------------------------------------------------
 * Load figure
 * ------------------------------------------------------------------------- */

/* The thread's CPU time between two calls covers one buffer: its output to
 * the device and its mixing, sleeping excluded. */
static void sound_postMix(void *, Uint8 *, int len) {
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    double seconds = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    if (cpuPrimed) {
        cpuSpent += seconds - cpuLast;
        cpuAudio += (double)len / cpuBytesPerSecond;
    }
    cpuLast = seconds;
    cpuPrimed = 1;
    if (cpuAudio >= CPU_WINDOW) {
        cpuLoad.store((float)(100.0 * cpuSpent / cpuAudio));
        cpuSpent = 0.0;
        cpuAudio = 0.0;
    }
}

float sound_cpu(void) {
    return soundStarted ? cpuLoad.load() : 0.0f;
}

int sound_channels(void) {
    if (!soundStarted)
        return 0;
    return Mix_Playing(-1) + (Mix_PlayingMusic() ? 1 : 0);
}

/* ---------------------------------------------------------------------------
 * Start and close
 * ------------------------------------------------------------------------- */

static void sound_initFail(int code, int audioUp, int mixerUp) {
    if (mixerUp)
        Mix_CloseAudio();
    if (audioUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    soundError = code;
    dkernel_error("%s", FMOD_ErrorString(code));
}

void sound_init(void) {
    if (soundStarted)
        sound_initFail(SOUND_ERR_BUSY, 0, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        sound_initFail(SOUND_ERR_INIT, 0, 0);
    if (SDL_GetAudioStatus() != SDL_AUDIO_STOPPED)
        sound_initFail(SOUND_ERR_ALLOCATED, 1, 0);
    if (Mix_OpenAudio(SOUND_RATE, AUDIO_S16SYS, 2, SOUND_BUFFER_FRAMES) < 0)
        sound_initFail(SOUND_ERR_INIT, 1, 0);
    if (Mix_AllocateChannels(SOUND_CHANNELS) != SOUND_CHANNELS)
        sound_initFail(SOUND_ERR_MEMORY, 1, 1);
    Mix_ReserveChannels(1); /* SOUND_MUSIC_CHANNEL */

    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    cpuBytesPerSecond = (double)rate * channels * ((format & 0xFF) / 8);
    cpuPrimed = 0;
    cpuSpent = cpuAudio = 0.0;
    cpuLoad.store(0.0f);
    Mix_SetPostMix(sound_postMix, NULL);

    soundStarted = 1;
    soundError = SOUND_OK;
}

void sound_end(void) {
    if (soundStarted) {
        Mix_HaltMusic();
        Mix_SetPostMix(NULL, NULL);
        for (SoundStream *stream : soundStreams) {
            Mix_FreeMusic(stream->music);
            SDL_RWclose(stream->source);
            delete stream;
        }
        soundStreams.clear();
        soundPlaying = NULL;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        soundStarted = 0;
    }
    std::vector<void (*)(void)> releases;
    releases.swap(soundReleases);
    for (void (*release)(void) : releases)
        release();
}

void sound_atClose(void (*release)(void)) {
    soundReleases.push_back(release);
}

/* ---------------------------------------------------------------------------
 * Streams
 * ------------------------------------------------------------------------- */

struct MemoryReader {
    const unsigned char *data;
    size_t size;
    size_t at;
};

static size_t memory_read(void *out, size_t size, size_t count, void *source) {
    MemoryReader *reader = (MemoryReader *)source;
    if (size == 0)
        return 0;
    size_t items = (reader->size - reader->at) / size;
    if (items > count)
        items = count;
    memcpy(out, reader->data + reader->at, items * size);
    reader->at += items * size;
    return items;
}

static int memory_seek(void *source, ogg_int64_t offset, int whence) {
    MemoryReader *reader = (MemoryReader *)source;
    ogg_int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? (ogg_int64_t)reader->at
                                            : (ogg_int64_t)reader->size;
    if (offset < -base || offset > (ogg_int64_t)reader->size - base)
        return -1;
    reader->at = (size_t)(base + offset);
    return 0;
}

static long memory_tell(void *source) {
    return (long)((MemoryReader *)source)->at;
}

/* The length of an Ogg Vorbis file in memory, or a negative value. */
static double sound_oggLengthMs(const void *data, long length) {
    MemoryReader reader = {(const unsigned char *)data, (size_t)length, 0};
    ov_callbacks callbacks = {memory_read, memory_seek, NULL, memory_tell};
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, NULL, 0, callbacks) != 0)
        return -1.0;
    double seconds = ov_time_total(&file, -1);
    ov_clear(&file);
    return seconds < 0.0 ? -1.0 : seconds * 1000.0;
}

/* A file that announces a format the mixer knows but does not decode is
 * broken rather than unknown. */
static int sound_knownMagic(const void *data, long length) {
    static const char *const magics[] = {"OggS", "RIFF", "FORM", "fLaC", "MThd", "ID3"};
    for (const char *magic : magics) {
        size_t size = strlen(magic);
        if ((size_t)length >= size && memcmp(data, magic, size) == 0)
            return 1;
    }
    return 0;
}

SoundStream *sound_streamOpen(const void *data, long length) {
    if (!soundStarted)
        return sound_failOpen(SOUND_ERR_UNINITIALIZED);
    if (!data || length < 0 || length > INT_MAX)
        return sound_failOpen(SOUND_ERR_INVALID_PARAM);

    SDL_RWops *source = SDL_RWFromConstMem(data, (int)length);
    if (!source)
        return sound_failOpen(SOUND_ERR_MEMORY);
    Mix_Music *music = Mix_LoadMUS_RW(source);
    if (!music) {
        SDL_RWclose(source);
        return sound_failOpen(sound_knownMagic(data, length) ? SOUND_ERR_FILE_BAD
                                                             : SOUND_ERR_FILE_FORMAT);
    }

    SoundStream *stream = new SoundStream();
    stream->music = music;
    stream->source = source;
    if (Mix_GetMusicType(music) == MUS_OGG) {
        stream->lengthMs = sound_oggLengthMs(data, length);
        stream->positionable = stream->lengthMs >= 0.0;
    }
    soundStreams.push_back(stream);
    soundError = SOUND_OK;
    return stream;
}

int sound_streamSeek(SoundStream *stream, unsigned int milliseconds) {
    if (!soundStarted)
        return sound_fail(SOUND_ERR_UNINITIALIZED);
    if (!stream)
        return sound_fail(SOUND_ERR_INVALID_PARAM);
    if (milliseconds > 0 && (!stream->positionable || milliseconds >= stream->lengthMs))
        return sound_fail(SOUND_ERR_INVALID_PARAM);

    /* A playing stream jumps at once; the position is kept all the same, as a
     * play that follows (a looping demo's restart) starts over from it. */
    if (stream == soundPlaying && Mix_PlayingMusic() &&
        Mix_SetMusicPosition(milliseconds / 1000.0) < 0)
        return sound_fail(SOUND_ERR_INVALID_PARAM);
    stream->pending = milliseconds;
    soundError = SOUND_OK;
    return 1;
}

int sound_streamPlay(SoundStream *stream) {
    if (!soundStarted)
        return sound_failPlay(SOUND_ERR_UNINITIALIZED);
    if (!stream)
        return sound_failPlay(SOUND_ERR_INVALID_PARAM);

    /* Positioned under the mixer's lock, before the first buffer is mixed. */
    double position = stream->pending / 1000.0;
    stream->pending = 0;
    if (Mix_FadeInMusicPos(stream->music, 1, 0, position) < 0) {
        soundPlaying = NULL;
        return sound_failPlay(SOUND_ERR_PLAY);
    }
    soundPlaying = stream;
    soundError = SOUND_OK;
    return SOUND_MUSIC_CHANNEL;
}
