/*
 * decode.h - whole music files to PCM, for the sound layer.
 *
 * The format is told by the file's first bytes: Ogg Vorbis (libvorbisfile),
 * WAV (SDL's reader), FLAC (libFLAC), MP3 (libmad, with the encoder's delay
 * and padding taken off when the file says them). The result is 16-bit
 * stereo at the rate asked, whatever the file's rate and channels.
 */
#ifndef DEMO_SOUND_DECODE_H
#define DEMO_SOUND_DECODE_H

#include <stdint.h>

#include <vector>

/* Decodes `data` into interleaved stereo frames at `rate` Hz, appended to
 * `pcm`. Returns SOUND_OK, SOUND_ERR_FILE_FORMAT for a format it does not
 * know, SOUND_ERR_FILE_BAD for a known one that does not decode (or holds no
 * sound), SOUND_ERR_MEMORY. */
int sound_decode(const void *data, long length, int rate, std::vector<int16_t> *pcm);

#endif
