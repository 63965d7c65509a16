/*
 * sound.cpp - the sound layer: decoded tracks mixed into SDL_mixer's output.
 *
 * Every track is decoded whole when it opens (decode.cpp), so a track is a
 * block of 16-bit stereo frames and a position is a frame index. Up to
 * SOUND_CHANNELS tracks sound at once; one function mixes them, and SDL_mixer
 * calls it through its music hook on SDL's audio thread, under the audio
 * lock that the main thread takes whenever it changes what sounds. Without
 * an output (sound_initSilent) the caller drives the same function, and a
 * caller may mix tracks on voices of its own (a SoundMixer) that the demo's
 * calls and the output never touch. The load
 * figure comes from a post-mix hook that reads the audio thread's CPU clock.
 * A track may also decode on a worker thread of its own (sound_streamBegin):
 * the worker writes only that track's samples, and the main thread lists the
 * track with the others once it has joined the worker.
 */
#include "sound/sound.h"

#include "base/error.h"
#include "sound/decode.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#define CPU_WINDOW 0.25 /* seconds of audio per published load figure */
#define MIX_CHUNK 512   /* frames mixed at a time into the scratch buffer */

struct SoundStream {
    std::vector<int16_t> pcm; /* interleaved stereo */
    int64_t frames;
    int64_t pending; /* frame where the next sound_streamPlay starts */
};

/* A decode handed to a worker; the worker reads the file and writes the
 * track's samples and the result, nothing else, until it is joined. */
struct SoundDecoding {
    std::thread worker;
    void *data;
    long length;
    int rate;
    SoundStream *stream;
    int result;
    std::atomic<bool> stop; /* set by sound_end: the track is not wanted */
    std::atomic<bool> done; /* set by the worker as it ends */
};

/* A track sounding on a channel. */
struct SoundVoice {
    const SoundStream *stream; /* NULL: the channel is free */
    int64_t at;                /* next frame to mix */
};

static int soundStarted;
static int soundDevice; /* 1 when an output is open and its thread mixes */
static int soundRate;
static int soundOutChannels;
static int soundError;
static const char *soundErrorDetail = ""; /* the limit behind the last failed open */
static std::vector<SoundStream *> soundStreams;
static std::vector<SoundDecoding *> soundDecodings; /* begun, not finished */
static std::vector<void (*)(void)> soundReleases;
static void (*soundWaitPoll)(void); /* while a decode is waited for */

/* Shared with the audio thread: changed under the audio lock. */
static SoundVoice soundVoices[SOUND_CHANNELS];
static int soundPausedFlag;

/* Voices of a caller's own; the audio thread never sees them. */
struct SoundMixer {
    SoundVoice voices[SOUND_CHANNELS];
};
static std::vector<SoundMixer *> soundMixers; /* alive, so that a closed track leaves them */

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

const char *sound_errorDetail(void) {
    return soundErrorDetail;
}

const char *sound_limitText(int result) {
    static char text[80];
    switch (result) {
    case SOUND_DECODE_TOO_LARGE:
        snprintf(text, sizeof text, "larger than %ld MB, the limit of a music file",
                 SOUND_FILE_MAX_BYTES >> 20);
        break;
    case SOUND_DECODE_TOO_LONG:
        snprintf(text, sizeof text, "longer than %d minutes, the limit of a music track",
                 SOUND_TRACK_MAX_SECONDS / 60);
        break;
    case SOUND_DECODE_TOO_MANY_CHANNELS:
        snprintf(text, sizeof text, "more than %d channels, the limit of a music track",
                 SOUND_TRACK_MAX_CHANNELS);
        break;
    default:
        return "";
    }
    return text;
}

/* The layer's code for a decoder's result: a limit is a file that does not
 * load, and the detail names the limit. */
static int sound_decodeError(int result) {
    soundErrorDetail = sound_limitText(result);
    return soundErrorDetail[0] ? SOUND_ERR_FILE_BAD : result;
}

/* Leaves the code behind and gives the failure result of a call. */
static int sound_fail(int code) {
    soundError = code;
    return 0;
}

static int sound_failPlay(int code) {
    soundError = code;
    return -1;
}

static void mixer_lock(void) {
    if (soundDevice)
        SDL_LockAudio();
}

static void mixer_unlock(void) {
    if (soundDevice)
        SDL_UnlockAudio();
}

/* ---------------------------------------------------------------------------
 * Mixing
 * ------------------------------------------------------------------------- */

/* Adds up `voices` into `out` (zeroed) and moves them on. */
static void mix_voices(SoundVoice *voices, int16_t *out, int frames) {
    int32_t sum[MIX_CHUNK * 2];
    for (int done = 0; done < frames;) {
        int count = frames - done < MIX_CHUNK ? frames - done : MIX_CHUNK;
        memset(sum, 0, sizeof sum);
        for (int v = 0; v < SOUND_CHANNELS; v++) {
            SoundVoice &voice = voices[v];
            if (!voice.stream)
                continue;
            int64_t left = voice.stream->frames - voice.at;
            int n = left < count ? (int)left : count;
            const int16_t *from = voice.stream->pcm.data() + voice.at * 2;
            for (int i = 0; i < n * 2; i++)
                sum[i] += from[i];
            voice.at += n;
            if (voice.at >= voice.stream->frames)
                voice.stream = NULL; /* ran out */
        }
        int16_t *to = out + (size_t)done * 2;
        for (int i = 0; i < count * 2; i++)
            to[i] = (int16_t)(sum[i] > 32767 ? 32767 : sum[i] < -32768 ? -32768 : sum[i]);
        done += count;
    }
}

void sound_mix(int16_t *out, int frames) {
    if (frames <= 0)
        return;
    memset(out, 0, (size_t)frames * 2 * sizeof(int16_t));
    if (!soundStarted || soundPausedFlag)
        return;
    mix_voices(soundVoices, out, frames);
}

/* The music hook: SDL_mixer hands over its zeroed output buffer. */
static void sound_hook(void *, Uint8 *stream, int len) {
    if (soundOutChannels == 2) {
        sound_mix((int16_t *)stream, len / 4);
        return;
    }
    /* A mono output gets the average of both sides. */
    int16_t stereo[MIX_CHUNK * 2];
    int16_t *mono = (int16_t *)stream;
    int frames = len / 2;
    for (int done = 0; done < frames;) {
        int count = frames - done < MIX_CHUNK ? frames - done : MIX_CHUNK;
        sound_mix(stereo, count);
        for (int i = 0; i < count; i++)
            mono[done + i] = (int16_t)((stereo[2 * i] + stereo[2 * i + 1]) / 2);
        done += count;
    }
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
    return soundStarted && soundDevice ? cpuLoad.load() : 0.0f;
}

int sound_channels(void) {
    if (!soundStarted)
        return 0;
    int playing = 0;
    mixer_lock();
    for (const SoundVoice &voice : soundVoices)
        playing += voice.stream ? 1 : 0;
    mixer_unlock();
    return playing;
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

static void voices_clear(SoundVoice *voices, const SoundStream *only) {
    for (int v = 0; v < SOUND_CHANNELS; v++)
        if (!only || voices[v].stream == only)
            voices[v] = SoundVoice{NULL, 0};
}

static void sound_reset(void) {
    voices_clear(soundVoices, NULL);
    for (SoundMixer *mixer : soundMixers)
        voices_clear(mixer->voices, NULL);
    soundPausedFlag = 0;
    soundError = SOUND_OK;
}

void sound_init(void) {
    if (soundStarted)
        sound_initFail(SOUND_ERR_BUSY, 0, 0);
    /* no parachute: the player's own signal handlers end it */
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) < 0)
        sound_initFail(SOUND_ERR_INIT, 0, 0);
    if (SDL_GetAudioStatus() != SDL_AUDIO_STOPPED)
        sound_initFail(SOUND_ERR_ALLOCATED, 1, 0);
    if (Mix_OpenAudio(SOUND_RATE, AUDIO_S16SYS, 2, SOUND_BUFFER_FRAMES) < 0)
        sound_initFail(SOUND_ERR_INIT, 1, 0);

    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if (format != AUDIO_S16SYS || (channels != 1 && channels != 2) || rate <= 0)
        sound_initFail(SOUND_ERR_OUTPUT_FORMAT, 1, 1);
    soundRate = rate;
    soundOutChannels = channels;
    cpuBytesPerSecond = (double)rate * channels * 2;
    cpuPrimed = 0;
    cpuSpent = cpuAudio = 0.0;
    cpuLoad.store(0.0f);
    sound_reset();

    soundStarted = 1;
    soundDevice = 1;
    Mix_SetPostMix(sound_postMix, NULL);
    Mix_HookMusic(sound_hook, NULL);
}

void sound_initSilent(void) {
    if (soundStarted) {
        soundError = SOUND_ERR_BUSY;
        dkernel_error("%s", FMOD_ErrorString(SOUND_ERR_BUSY));
    }
    soundRate = SOUND_RATE;
    soundOutChannels = 2;
    cpuLoad.store(0.0f);
    sound_reset();
    soundStarted = 1;
    soundDevice = 0;
}

static void decoding_join(SoundDecoding *decoding) {
    if (decoding->worker.joinable())
        decoding->worker.join();
}

void sound_end(void) {
    /* No worker may outlive the tracks and files it writes and reads. A
     * fault that stops the demo while a long track decodes need not wait
     * for the rest of it. */
    for (SoundDecoding *decoding : soundDecodings)
        decoding->stop = true;
    for (SoundDecoding *decoding : soundDecodings) {
        decoding_join(decoding);
        delete decoding->stream;
        delete decoding;
    }
    soundDecodings.clear();
    if (soundStarted) {
        if (soundDevice) {
            Mix_HookMusic(NULL, NULL);
            Mix_SetPostMix(NULL, NULL);
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        soundStarted = 0;
        soundDevice = 0;
        sound_reset();
        for (SoundStream *stream : soundStreams)
            delete stream;
        soundStreams.clear();
        soundRate = 0;
    }
    std::vector<void (*)(void)> releases;
    releases.swap(soundReleases);
    for (void (*release)(void) : releases)
        release();
}

void sound_setWaitPoll(void (*poll)(void)) {
    soundWaitPoll = poll;
}

void sound_atClose(void (*release)(void)) {
    soundReleases.push_back(release);
}

int sound_rate(void) {
    return soundStarted ? soundRate : 0;
}

/* ---------------------------------------------------------------------------
 * Tracks
 * ------------------------------------------------------------------------- */

/* Lists a decoded track with the others, or frees it after a failed decode. */
static SoundStream *stream_opened(SoundStream *stream, int result) {
    if (result != SOUND_OK) {
        delete stream;
        soundError = sound_decodeError(result);
        return NULL;
    }
    stream->frames = (int64_t)(stream->pcm.size() / 2);
    soundStreams.push_back(stream);
    soundError = SOUND_OK;
    return stream;
}

SoundStream *sound_streamOpen(const void *data, long length) {
    if (!soundStarted) {
        soundError = SOUND_ERR_UNINITIALIZED;
        return NULL;
    }
    soundErrorDetail = "";
    if (!data || length < 0) {
        soundError = SOUND_ERR_INVALID_PARAM;
        return NULL;
    }
    SoundStream *stream = new (std::nothrow) SoundStream();
    if (!stream) {
        soundError = SOUND_ERR_MEMORY;
        return NULL;
    }
    return stream_opened(stream, sound_decode(data, (size_t)length, soundRate, &stream->pcm));
}

static void decoding_run(SoundDecoding *decoding) {
    decoding->result = sound_decode(decoding->data, (size_t)decoding->length, decoding->rate,
                                    &decoding->stream->pcm, &decoding->stop);
    free(decoding->data);
    decoding->data = NULL;
    decoding->done = true;
}

SoundDecoding *sound_streamBegin(void *data, long length) {
    if (!soundStarted || !data || length < 0) {
        free(data);
        soundError = !soundStarted ? SOUND_ERR_UNINITIALIZED : SOUND_ERR_INVALID_PARAM;
        return NULL;
    }
    SoundDecoding *decoding = new (std::nothrow) SoundDecoding();
    SoundStream *stream = decoding ? new (std::nothrow) SoundStream() : NULL;
    if (!stream) {
        delete decoding;
        free(data);
        soundError = SOUND_ERR_MEMORY;
        return NULL;
    }
    decoding->data = data;
    decoding->length = length;
    decoding->rate = soundRate;
    decoding->stream = stream;
    decoding->result = SOUND_OK;
    decoding->stop = false;
    decoding->done = false;
    soundDecodings.push_back(decoding);
    try {
        decoding->worker = std::thread(decoding_run, decoding);
    } catch (const std::system_error &) {
        decoding_run(decoding); /* no thread to be had: decoded here and now */
    }
    soundError = SOUND_OK;
    return decoding;
}

SoundStream *sound_streamFinish(SoundDecoding *decoding) {
    soundErrorDetail = "";
    if (!decoding) {
        soundError = SOUND_ERR_INVALID_PARAM;
        return NULL;
    }
    /* A long track may take seconds yet: the program goes on hearing its
     * events (a quit) meanwhile. */
    while (soundWaitPoll && !decoding->done) {
        soundWaitPoll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    decoding_join(decoding);
    auto listed = std::find(soundDecodings.begin(), soundDecodings.end(), decoding);
    if (listed != soundDecodings.end())
        soundDecodings.erase(listed);
    SoundStream *stream = decoding->stream;
    int result = decoding->result;
    delete decoding;
    return stream_opened(stream, result);
}

int64_t sound_streamFrames(const SoundStream *stream) {
    return stream ? stream->frames : 0;
}

int sound_streamSeek(SoundStream *stream, unsigned int milliseconds) {
    if (!soundStarted)
        return sound_fail(SOUND_ERR_UNINITIALIZED);
    if (!stream)
        return sound_fail(SOUND_ERR_INVALID_PARAM);
    int64_t frame = (int64_t)milliseconds * soundRate / 1000;
    if (frame >= stream->frames)
        return sound_fail(SOUND_ERR_INVALID_PARAM);
    stream->pending = frame;
    soundError = SOUND_OK;
    return 1;
}

/* Puts the track on its channel (the one it sounds on, else a free one). */
static int sound_place(SoundVoice *voices, const SoundStream *stream, int64_t frame) {
    bool shared = voices == soundVoices;
    if (shared)
        mixer_lock();
    int channel = -1;
    for (int i = 0; i < SOUND_CHANNELS && channel < 0; i++)
        if (voices[i].stream == stream)
            channel = i;
    for (int i = 0; i < SOUND_CHANNELS && channel < 0; i++)
        if (!voices[i].stream)
            channel = i;
    if (channel >= 0)
        voices[channel] = SoundVoice{stream, frame};
    if (shared)
        mixer_unlock();
    if (channel < 0)
        return sound_failPlay(SOUND_ERR_CHANNEL_ALLOC);
    soundError = SOUND_OK;
    return channel;
}

int sound_streamPlay(SoundStream *stream) {
    if (!soundStarted)
        return sound_failPlay(SOUND_ERR_UNINITIALIZED);
    if (!stream)
        return sound_failPlay(SOUND_ERR_INVALID_PARAM);
    int64_t frame = stream->pending;
    stream->pending = 0;
    return sound_place(soundVoices, stream, frame);
}

static int start_on(SoundVoice *voices, SoundStream *stream, double seconds) {
    if (!soundStarted)
        return sound_failPlay(SOUND_ERR_UNINITIALIZED);
    if (!stream || !(seconds >= 0.0))
        return sound_failPlay(SOUND_ERR_INVALID_PARAM);
    double frame = floor(seconds * soundRate + 0.5);
    if (frame >= (double)stream->frames)
        return sound_failPlay(SOUND_ERR_INVALID_PARAM);
    return sound_place(voices, stream, (int64_t)frame);
}

int sound_startTrack(SoundStream *stream, double seconds) {
    return start_on(soundVoices, stream, seconds);
}

void sound_streamClose(SoundStream *stream) {
    auto held = std::find(soundStreams.begin(), soundStreams.end(), stream);
    if (held == soundStreams.end())
        return;
    mixer_lock();
    voices_clear(soundVoices, stream);
    mixer_unlock();
    for (SoundMixer *mixer : soundMixers)
        voices_clear(mixer->voices, stream);
    soundStreams.erase(held);
    delete stream;
}

void sound_stopAll(void) {
    if (!soundStarted)
        return;
    mixer_lock();
    for (SoundVoice &voice : soundVoices)
        voice = SoundVoice{NULL, 0};
    mixer_unlock();
}

void sound_setPaused(int paused) {
    if (!soundStarted)
        return;
    mixer_lock();
    soundPausedFlag = paused ? 1 : 0;
    mixer_unlock();
}

int sound_paused(void) {
    return soundStarted && soundPausedFlag;
}

/* ---------------------------------------------------------------------------
 * Mixers of the caller's own
 * ------------------------------------------------------------------------- */

SoundMixer *sound_mixerNew(void) {
    if (!soundStarted) {
        soundError = SOUND_ERR_UNINITIALIZED;
        return NULL;
    }
    SoundMixer *mixer = new (std::nothrow) SoundMixer();
    if (!mixer) {
        soundError = SOUND_ERR_MEMORY;
        return NULL;
    }
    voices_clear(mixer->voices, NULL);
    soundMixers.push_back(mixer);
    soundError = SOUND_OK;
    return mixer;
}

void sound_mixerFree(SoundMixer *mixer) {
    auto held = std::find(soundMixers.begin(), soundMixers.end(), mixer);
    if (held == soundMixers.end())
        return;
    soundMixers.erase(held);
    delete mixer;
}

int sound_mixerStart(SoundMixer *mixer, SoundStream *stream, double seconds) {
    if (!mixer)
        return sound_failPlay(SOUND_ERR_INVALID_PARAM);
    return start_on(mixer->voices, stream, seconds);
}

void sound_mixerMix(SoundMixer *mixer, int16_t *out, int frames) {
    if (frames <= 0)
        return;
    memset(out, 0, (size_t)frames * 2 * sizeof(int16_t));
    if (soundStarted && mixer)
        mix_voices(mixer->voices, out, frames);
}
