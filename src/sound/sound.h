/*
 * sound.h - the demo's sound layer: music streams played by a mixer thread.
 *
 * A thin layer over SDL_mixer. The kernel starts it (`sound_init`) and closes
 * it (`sound_end`) when the script's `sound` option is on; the overlay reads
 * its load and its playing channels every frame, started or not; the sound
 * track section opens a stream on a file held in memory, positions it and
 * plays it. Failures leave a code behind (`sound_getError`) whose text
 * `FMOD_ErrorString` gives; the caller decides what is fatal.
 */
#ifndef DEMO_SOUND_SOUND_H
#define DEMO_SOUND_SOUND_H

/* Error codes; FMOD_ErrorString gives their texts. */
enum {
    SOUND_OK = 0,
    SOUND_ERR_BUSY = 1,          /* already started */
    SOUND_ERR_UNINITIALIZED = 2, /* not started */
    SOUND_ERR_INIT = 3,          /* the output device did not open */
    SOUND_ERR_ALLOCATED = 4,     /* the output device is taken */
    SOUND_ERR_PLAY = 5,          /* the mixer refused to play */
    SOUND_ERR_FILE_FORMAT = 10,  /* not a music format the mixer knows */
    SOUND_ERR_FILE_BAD = 11,     /* a known format that does not decode */
    SOUND_ERR_MEMORY = 12,
    SOUND_ERR_INVALID_PARAM = 14 /* bad argument, or a position out of reach */
};

#define SOUND_RATE 44100
#define SOUND_CHANNELS 32
#define SOUND_BUFFER_FRAMES 1024 /* one mixing buffer, in sample frames */
#define SOUND_MUSIC_CHANNEL 0    /* the channel kept for the music stream */

/* An open music stream; the layer owns it until sound_end. */
struct SoundStream;

/* Opens the default output at SOUND_RATE Hz with SOUND_CHANNELS channels.
 * Any failure is fatal, with the code's text as the whole message. */
void sound_init(void);

/* Stops all sound, frees every stream, closes the output, then runs the
 * release functions given to sound_atClose. Harmless when not started. */
void sound_end(void);

/* The mixer thread's CPU time over the audio time it produced, in percent;
 * 0 when not started. */
float sound_cpu(void);

/* Channels playing, the music stream counting as one; 0 when not started. */
int sound_channels(void);

/* Text of an error code. */
const char *FMOD_ErrorString(int code);

/* Code of the last failed call, SOUND_OK after a call that succeeded. */
int sound_getError(void);

/* Opens a stream on a whole music file held in memory. The mixer reads that
 * memory while the stream plays, so it must stay valid until sound_end.
 * Returns NULL on failure. */
SoundStream *sound_streamOpen(const void *data, long length);

/* Positions the stream at `milliseconds`: a playing stream jumps there, and
 * the next sound_streamPlay starts there. Returns 1, or 0 when the position
 * is at or past the end, or when the format cannot be positioned (only Ogg
 * Vorbis can; any stream takes 0). */
int sound_streamSeek(SoundStream *stream, unsigned int milliseconds);

/* Plays the stream from its position on a free channel and returns the
 * channel, or -1. The position goes back to 0 for the play after. There is
 * one music channel: a stream played while another plays takes it over. */
int sound_streamPlay(SoundStream *stream);

/* Registers a function that sound_end calls once the mixer no longer reads
 * any stream memory, so that owners can release it. */
void sound_atClose(void (*release)(void));

#endif
