/*
 * decode.h - whole music files to PCM at the mix rate, for the sound layer.
 *
 * The file is read from memory by libsndfile (WAV of every kind, FLAC, Ogg
 * Vorbis and Opus, and the other formats it knows) or libmpg123 (MP3, with
 * the encoder's delay and padding taken off); more than two channels are mixed
 * down to stereo by their layout, and libsoxr takes other rates to the mix
 * rate, block by block as they are decoded. The result is 16-bit stereo.
 */
#ifndef DEMO_SOUND_DECODE_H
#define DEMO_SOUND_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#define SOUND_FILE_MAX_BYTES (1L << 30) /* 1 GiB: 30 min of 24-bit 96 kHz stereo WAV */
#define SOUND_TRACK_MAX_SECONDS (30 * 60)
#define SOUND_TRACK_MAX_CHANNELS 8
#define SOUND_FILE_RATE_MIN 4000
#define SOUND_FILE_RATE_MAX 384000

/* Results of sound_decode beyond the layer's codes: a known format past one
 * of the limits above. The layer reports them as SOUND_ERR_FILE_BAD and
 * names the limit (sound_errorDetail). */
enum {
    SOUND_DECODE_TOO_LARGE = 100, /* more than SOUND_FILE_MAX_BYTES of file */
    SOUND_DECODE_TOO_LONG,        /* more than SOUND_TRACK_MAX_SECONDS at the mix rate */
    SOUND_DECODE_TOO_MANY_CHANNELS,
    SOUND_DECODE_STOPPED /* `stop` was set: nobody waits for the track */
};

/* Decodes the music file `data` of `length` bytes into interleaved stereo
 * frames at `rate` Hz, appended to `pcm`. Reads only those bytes. Returns
 * SOUND_OK, SOUND_ERR_FILE_FORMAT for a format it does not know,
 * SOUND_ERR_FILE_BAD for a known one that does not decode (or holds no
 * sound), SOUND_ERR_MEMORY, or one of the SOUND_DECODE_ limits; `pcm` is
 * left as it was on failure. A `stop` that becomes true ends the decoding
 * at the next block with SOUND_DECODE_STOPPED. */
int sound_decode(const void *data, size_t length, int rate, std::vector<int16_t> *pcm,
                 const std::atomic<bool> *stop = nullptr);

#endif
