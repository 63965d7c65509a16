/*
 * sound.h - the demo's sound layer: music tracks decoded at load and mixed by
 * the layer itself.
 *
 * The kernel starts it (`sound_init`) and closes it (`sound_end`) when the
 * script's `sound` option is on; the overlay reads its load and its playing
 * channels every frame, started or not; the sound track section opens a track
 * on a file held in memory, positions it and plays it. Every track is decoded
 * to PCM when it opens (WAV, FLAC, Ogg Vorbis and Opus, MP3, through
 * libsndfile and libsoxr), so any position is exact
 * and several tracks sound together. One mixing function serves both the
 * output device (through SDL_mixer's music hook) and callers that want the
 * samples themselves without a device (`sound_initSilent`, `sound_mix`).
 * Failures leave a code behind (`sound_getError`) whose text
 * `FMOD_ErrorString` gives; the caller decides what is fatal.
 */
#ifndef DEMO_SOUND_SOUND_H
#define DEMO_SOUND_SOUND_H

#include <stdint.h>

/* Error codes; FMOD_ErrorString gives their texts. */
enum {
    SOUND_OK = 0,
    SOUND_ERR_BUSY = 1,          /* already started */
    SOUND_ERR_UNINITIALIZED = 2, /* not started */
    SOUND_ERR_INIT = 3,          /* the output device did not open */
    SOUND_ERR_ALLOCATED = 4,     /* the output device is taken */
    SOUND_ERR_PLAY = 5,          /* the mixer refused to play */
    SOUND_ERR_OUTPUT_FORMAT = 6, /* the device gave a sample format we cannot mix */
    SOUND_ERR_FILE_FORMAT = 10,  /* not a music format the layer knows */
    SOUND_ERR_FILE_BAD = 11,     /* a known format that does not decode */
    SOUND_ERR_MEMORY = 12,
    SOUND_ERR_INVALID_PARAM = 14, /* bad argument, or a position out of reach */
    SOUND_ERR_CHANNEL_ALLOC = 16  /* every channel is taken */
};

#define SOUND_RATE 44100         /* asked of the device; the mix rate without one */
#define SOUND_CHANNELS 32        /* tracks that can sound at once */
#define SOUND_BUFFER_FRAMES 1024 /* one mixing buffer of the device, in sample frames */

/* An open music track, decoded; the layer owns it until sound_end. */
struct SoundStream;

/* Opens the default output (SOUND_RATE Hz asked, 16-bit stereo) and mixes
 * the tracks into it. Any failure is fatal, with the code's text as the whole
 * message. */
void sound_init(void);

/* Starts the layer without an output: tracks open and play as usual, and
 * only sound_mix moves them on, at SOUND_RATE. For callers that write the
 * samples themselves (a video export) and for tests. */
void sound_initSilent(void);

/* Stops all sound, frees every track, closes the output, then runs the
 * release functions given to sound_atClose. Harmless when not started. */
void sound_end(void);

/* The mixer thread's CPU time over the audio time it produced, in percent;
 * 0 when not started or without an output. */
float sound_cpu(void);

/* Tracks sounding (paused ones included); 0 when not started. */
int sound_channels(void);

/* Text of an error code. */
const char *FMOD_ErrorString(int code);

/* Code of the last failed call, SOUND_OK after a call that succeeded. */
int sound_getError(void);

/* After sound_streamOpen failed on a file past one of the limits of a track
 * (size, length, channels): that limit, as a phrase ("longer than 30
 * minutes, the limit of a music track"); "" otherwise. */
const char *sound_errorDetail(void);

/* The phrase for one of decode.h's SOUND_DECODE_ limits; "" for any other
 * code. */
const char *sound_limitText(int result);

/* Decodes a whole music file held in memory into a track at the mix rate
 * (decode.h); the memory is not read afterwards. Returns NULL on failure
 * (unknown format, a known format that does not decode or is past a limit,
 * not started). */
SoundStream *sound_streamOpen(const void *data, long length);

/* A music file being decoded off the main thread. */
struct SoundDecoding;

/* Starts decoding a whole music file held in memory into a track, as
 * sound_streamOpen does, on a worker thread (on this one when no thread can
 * start), so that the caller can go on meanwhile. `data` must come from
 * malloc: the layer frees it once decoded. Returns NULL, with the code left
 * behind and `data` freed, when not started or on bad arguments. */
SoundDecoding *sound_streamBegin(void *data, long length);

/* Waits for the decode and gives its track as sound_streamOpen would: NULL
 * on failure, with the code and the detail left behind. `decoding` is gone
 * afterwards either way. sound_end waits for the decodes never finished. */
SoundStream *sound_streamFinish(SoundDecoding *decoding);

/* Called over and over while sound_streamFinish waits for a decode, so
 * that the program can take its events meanwhile; NULL for none. */
void sound_setWaitPoll(void (*poll)(void));

/* Stops the track wherever it sounds and frees it; one the layer no longer
 * holds (sound_end freed it) is left alone. */
void sound_streamClose(SoundStream *stream);

/* The track's length in sample frames at the mix rate. */
int64_t sound_streamFrames(const SoundStream *stream);

/* Sets the position from which the next sound_streamPlay starts. Returns 1,
 * or 0 when the position is at or past the end. */
int sound_streamSeek(SoundStream *stream, unsigned int milliseconds);

/* Plays the track from its set position (then back to 0 for the play after)
 * and returns its channel, or -1. A track that sounds already starts over on
 * its channel; others sound along. */
int sound_streamPlay(SoundStream *stream);

/* Plays the track from `seconds` into it, to the nearest sample frame, and
 * returns its channel; -1 (SOUND_ERR_INVALID_PARAM) when that is at or past
 * the end or negative, and nothing sounds then. */
int sound_startTrack(SoundStream *stream, double seconds);

/* Stops every track. */
void sound_stopAll(void);

/* While paused the output is silent and every track keeps its position. */
void sound_setPaused(int paused);
int sound_paused(void);

/* The mix rate: the output's, or SOUND_RATE without one; 0 when not started. */
int sound_rate(void);

/* Mixes the sounding tracks into `out`: `frames` 16-bit stereo frames,
 * interleaved, at sound_rate(); moves the tracks on by as much. Silence when
 * nothing sounds, when paused or when not started. With an output open the
 * device calls it; call it only without one. */
void sound_mix(int16_t *out, int frames);

/* A set of voices of the caller's own, mixed only when the caller asks:
 * what the demo starts and stops on the layer's voices (sound_streamPlay,
 * sound_stopAll) never touches it, and the output never mixes it. A video
 * export mixes its music through one while the sections play their own
 * calls. Main thread only. */
struct SoundMixer;

/* A mixer with every voice free, or NULL (not started, no memory). */
SoundMixer *sound_mixerNew(void);
void sound_mixerFree(SoundMixer *mixer);

/* sound_startTrack on the mixer's voices: the same channel choice, the same
 * refusals. */
int sound_mixerStart(SoundMixer *mixer, SoundStream *stream, double seconds);

/* sound_mix on the mixer's voices: the very samples sound_mix would give
 * had the same tracks been started on the layer's voices; pause does not
 * apply. Silence once the layer has closed. */
void sound_mixerMix(SoundMixer *mixer, int16_t *out, int frames);

/* Registers a function that sound_end calls once the mixer no longer reads
 * any track, so that owners can release what they hold. */
void sound_atClose(void (*release)(void));

#endif
