/*
 * decode.cpp - whole music files to PCM (see decode.h).
 *
 * Each decoder gathers the file's own samples (16-bit, its rate, its
 * channels) into one record; a last step takes the first two channels (or
 * doubles a mono one) and resamples linearly to the mix rate. Everything
 * reads from the caller's memory; nothing needs an audio device.
 */
#include "sound/decode.h"

#include "sound/sound.h"

#include <FLAC/stream_decoder.h>
#include <SDL.h>
#include <mad.h>
#include <math.h>
#include <string.h>
#include <vorbis/vorbisfile.h>

#include <new>

#define DECODE_RATE_MIN 4000
#define DECODE_RATE_MAX 384000

struct Native {
    std::vector<int16_t> samples; /* interleaved */
    int channels = 0;
    int rate = 0;
};

struct MemoryReader {
    const unsigned char *data;
    size_t size;
    size_t at;
};

/* ---------------------------------------------------------------------------
 * Ogg Vorbis
 * ------------------------------------------------------------------------- */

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

static int decode_vorbis(const unsigned char *data, size_t length, Native *out) {
    MemoryReader reader = {data, length, 0};
    ov_callbacks callbacks = {memory_read, memory_seek, NULL, memory_tell};
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, NULL, 0, callbacks) != 0)
        return SOUND_ERR_FILE_BAD;
    vorbis_info *info = ov_info(&file, -1);
    out->channels = info->channels;
    out->rate = (int)info->rate;

    char buffer[8192];
    int result = SOUND_OK;
    for (;;) {
        int section = 0;
        long got =
            ov_read(&file, buffer, sizeof buffer, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue; /* a gap in the data: the decoder goes on after it */
        if (got < 0) {
            result = SOUND_ERR_FILE_BAD;
            break;
        }
        /* A chained file whose parts differ in rate or channels is one we
         * do not mix. */
        vorbis_info *now = ov_info(&file, section);
        if (now->channels != out->channels || (int)now->rate != out->rate) {
            result = SOUND_ERR_FILE_BAD;
            break;
        }
        const int16_t *samples = (const int16_t *)buffer;
        out->samples.insert(out->samples.end(), samples, samples + got / 2);
    }
    ov_clear(&file);
    return result;
}

/* ---------------------------------------------------------------------------
 * WAV, through SDL's reader, converted to 16-bit by SDL
 * ------------------------------------------------------------------------- */

static int decode_wav(const unsigned char *data, size_t length, Native *out) {
    SDL_RWops *source = SDL_RWFromConstMem(data, (int)length);
    if (!source)
        return SOUND_ERR_MEMORY;
    SDL_AudioSpec stored; /* the file's own sample format */
    Uint8 *buffer = NULL;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV_RW(source, 1, &stored, &buffer, &bytes))
        return SOUND_ERR_FILE_BAD;

    SDL_AudioCVT cvt;
    int need = SDL_BuildAudioCVT(&cvt, stored.format, stored.channels, stored.freq, AUDIO_S16SYS,
                                 stored.channels, stored.freq);
    if (need < 0 || stored.channels < 1 || stored.freq <= 0) {
        SDL_FreeWAV(buffer);
        return SOUND_ERR_FILE_BAD;
    }
    out->channels = stored.channels;
    out->rate = stored.freq;
    if (need == 0) {
        const int16_t *samples = (const int16_t *)buffer;
        out->samples.assign(samples, samples + bytes / 2);
        SDL_FreeWAV(buffer);
        return SOUND_OK;
    }
    std::vector<Uint8> converted((size_t)bytes * (size_t)cvt.len_mult);
    memcpy(converted.data(), buffer, bytes);
    SDL_FreeWAV(buffer);
    cvt.buf = converted.data();
    cvt.len = (int)bytes;
    if (SDL_ConvertAudio(&cvt) < 0)
        return SOUND_ERR_FILE_BAD;
    const int16_t *samples = (const int16_t *)converted.data();
    out->samples.assign(samples, samples + cvt.len_cvt / 2);
    return SOUND_OK;
}

/* ---------------------------------------------------------------------------
 * FLAC
 * ------------------------------------------------------------------------- */

struct FlacSource {
    MemoryReader reader;
    Native *out;
    bool failed;
};

static FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder *, FLAC__byte buffer[],
                                               size_t *bytes, void *client) {
    MemoryReader *reader = &((FlacSource *)client)->reader;
    size_t left = reader->size - reader->at;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    if (*bytes > left)
        *bytes = left;
    memcpy(buffer, reader->data + reader->at, *bytes);
    reader->at += *bytes;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

static FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder *,
                                                 const FLAC__Frame *frame,
                                                 const FLAC__int32 *const buffer[], void *client) {
    FlacSource *source = (FlacSource *)client;
    Native *out = source->out;
    int channels = (int)frame->header.channels;
    int rate = (int)frame->header.sample_rate;
    int bits = (int)frame->header.bits_per_sample;
    if (out->channels == 0) {
        out->channels = channels;
        out->rate = rate;
    }
    if (channels != out->channels || rate != out->rate || bits < 4 || bits > 32) {
        source->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (unsigned i = 0; i < frame->header.blocksize; i++)
        for (int c = 0; c < channels; c++) {
            FLAC__int32 v = buffer[c][i];
            out->samples.push_back((int16_t)(bits >= 16
                                                 ? v >> (bits - 16)
                                                 : (FLAC__int32)((uint32_t)v << (16 - bits))));
        }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void flac_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client) {
    ((FlacSource *)client)->failed = true;
}

static int decode_flac(const unsigned char *data, size_t length, Native *out) {
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return SOUND_ERR_MEMORY;
    FlacSource source = {{data, length, 0}, out, false};
    int result = SOUND_OK;
    if (FLAC__stream_decoder_init_stream(decoder, flac_read, NULL, NULL, NULL, NULL, flac_write,
                                         NULL, flac_error,
                                         &source) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_stream(decoder) || source.failed)
        result = SOUND_ERR_FILE_BAD;
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    return result;
}

/* ---------------------------------------------------------------------------
 * MP3
 * ------------------------------------------------------------------------- */

#define MP3_DECODER_DELAY 529 /* samples the synthesis filter lags behind */

static int16_t mad_scale(mad_fixed_t sample) {
    sample += 1L << (MAD_F_FRACBITS - 16);
    if (sample >= MAD_F_ONE)
        sample = MAD_F_ONE - 1;
    else if (sample < -MAD_F_ONE)
        sample = -MAD_F_ONE;
    return (int16_t)(sample >> (MAD_F_FRACBITS + 1 - 16));
}

static uint32_t read_be32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* Looks for the Xing/Info frame an encoder puts first; gives the delay and
 * padding in samples from the LAME part of it (-1 when absent). Returns true
 * when the frame is such an information frame. */
static bool mp3_infoFrame(const unsigned char *frame, size_t size, int *delay, int *padding) {
    *delay = *padding = -1;
    for (size_t at = 4; at + 8 <= size && at < 64; at++) {
        if (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0)
            continue;
        uint32_t flags = read_be32(frame + at + 4);
        size_t lame = at + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) +
                      (flags & 8 ? 4 : 0);
        if (lame + 24 <= size && memcmp(frame + lame, "LAME", 4) == 0) {
            const unsigned char *p = frame + lame + 21;
            *delay = (p[0] << 4) | (p[1] >> 4);
            *padding = ((p[1] & 0x0F) << 8) | p[2];
        }
        return true;
    }
    return false;
}

/* An ID3v2 tag before the first frame: its full size, or 0. */
static size_t mp3_id3Size(const unsigned char *data, size_t length) {
    if (length < 10 || memcmp(data, "ID3", 3) != 0)
        return 0;
    size_t size = ((size_t)(data[6] & 0x7F) << 21) | ((size_t)(data[7] & 0x7F) << 14) |
                  ((size_t)(data[8] & 0x7F) << 7) | (size_t)(data[9] & 0x7F);
    size += 10 + (data[5] & 0x10 ? 10 : 0);
    return size < length ? size : length;
}

static int decode_mp3(const unsigned char *data, size_t length, Native *out) {
    size_t skip = mp3_id3Size(data, length);
    /* libmad reads a little past the last frame: give it zeros there. */
    std::vector<unsigned char> input(data + skip, data + length);
    input.resize(input.size() + MAD_BUFFER_GUARD, 0);

    struct mad_stream stream;
    struct mad_frame frame;
    struct mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, input.data(), input.size());

    bool first = true;
    int delay = -1, padding = -1;
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break; /* the end of the data, or a fault we cannot pass */
        }
        if (first) {
            first = false;
            if (mp3_infoFrame(stream.this_frame, (size_t)(stream.next_frame - stream.this_frame),
                              &delay, &padding))
                continue; /* it holds no sound */
        }
        mad_synth_frame(&synth, &frame);
        int channels = synth.pcm.channels;
        int rate = (int)synth.pcm.samplerate;
        if (out->channels == 0) {
            out->channels = channels;
            out->rate = rate;
        }
        if (channels != out->channels || rate != out->rate)
            continue; /* a stray frame of another kind */
        for (unsigned i = 0; i < synth.pcm.length; i++)
            for (int c = 0; c < channels; c++)
                out->samples.push_back(mad_scale(synth.pcm.samples[c][i]));
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    if (out->channels == 0)
        return SOUND_ERR_FILE_BAD;

    /* The encoder's delay and the decoder's own lag come first, the
     * encoder's padding last; without the encoder's figures only the lag is
     * known. */
    size_t frames = out->samples.size() / (size_t)out->channels;
    size_t head = (size_t)(delay > 0 ? delay : 0) + MP3_DECODER_DELAY;
    size_t tail = padding > MP3_DECODER_DELAY ? (size_t)(padding - MP3_DECODER_DELAY) : 0;
    if (head + tail >= frames)
        return SOUND_ERR_FILE_BAD;
    out->samples.erase(out->samples.end() - (ptrdiff_t)(tail * out->channels), out->samples.end());
    out->samples.erase(out->samples.begin(),
                       out->samples.begin() + (ptrdiff_t)(head * out->channels));
    return SOUND_OK;
}

/* ---------------------------------------------------------------------------
 * Dispatch and conversion
 * ------------------------------------------------------------------------- */

static bool starts_with(const unsigned char *data, size_t length, const char *magic) {
    size_t size = strlen(magic);
    return length >= size && memcmp(data, magic, size) == 0;
}

static bool is_mpeg_sync(const unsigned char *data, size_t length) {
    return length >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
}

/* First two channels (a mono one twice), linear steps to `rate`. */
static void to_mix_format(const Native &in, int rate, std::vector<int16_t> *pcm) {
    size_t inFrames = in.samples.size() / (size_t)in.channels;
    size_t outFrames = (size_t)((double)inFrames * rate / in.rate);
    int right = in.channels > 1 ? 1 : 0;
    pcm->reserve(pcm->size() + outFrames * 2);
    for (size_t j = 0; j < outFrames; j++) {
        double at = (double)j * in.rate / rate;
        size_t i = (size_t)at;
        double f = at - (double)i;
        size_t next = i + 1 < inFrames ? i + 1 : i;
        for (int c : {0, right}) {
            double a = in.samples[i * in.channels + c];
            double b = in.samples[next * in.channels + c];
            pcm->push_back((int16_t)lrint(a + (b - a) * f));
        }
    }
}

int sound_decode(const void *data, long length, int rate, std::vector<int16_t> *pcm) {
    const unsigned char *bytes = (const unsigned char *)data;
    size_t size = (size_t)length;
    Native native;
    int result;
    try {
        if (starts_with(bytes, size, "OggS"))
            result = decode_vorbis(bytes, size, &native);
        else if (starts_with(bytes, size, "RIFF"))
            result = decode_wav(bytes, size, &native);
        else if (starts_with(bytes, size, "fLaC"))
            result = decode_flac(bytes, size, &native);
        else if (starts_with(bytes, size, "ID3") || is_mpeg_sync(bytes, size))
            result = decode_mp3(bytes, size, &native);
        else
            return SOUND_ERR_FILE_FORMAT;
        if (result != SOUND_OK)
            return result;
        /* Rates far outside music's would blow a short file up to gigabytes
         * when resampled. */
        if (native.channels < 1 || native.rate < DECODE_RATE_MIN || native.rate > DECODE_RATE_MAX ||
            native.samples.empty())
            return SOUND_ERR_FILE_BAD;
        to_mix_format(native, rate, pcm);
    } catch (const std::bad_alloc &) {
        return SOUND_ERR_MEMORY;
    }
    return pcm->empty() ? SOUND_ERR_FILE_BAD : SOUND_OK;
}
