/*
 * decode.cpp - whole music files to PCM at the mix rate (see decode.h).
 *
 * libsndfile opens the bytes through its virtual I/O and gives float frames
 * of the file's own rate and channels, a block at a time; each block is
 * mixed down to stereo, resampled by libsoxr when the rates differ, and
 * rounded into the 16-bit track. Only the track grows to the file's length,
 * and it is never copied to grow: it is reserved once from the length the
 * file states (after that length has been checked against the limit), and
 * what a file without a length, or with a short one, gives beyond that room
 * goes into blocks that are moved into the track at the end, one at a time.
 * The peak stays near one track, where doubling a vector would copy it.
 */
#include "sound/decode.h"

#include "sound/sound.h"

#include <math.h>
#include <mpg123.h>
#include <sndfile.h>
#include <soxr.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>

#define DECODE_BLOCK 4096 /* frames read from the file at a time */
#define DECODE_SLACK 64   /* frames the resampler may give beyond the exact ratio */
#define SPILL_MIN (1 << 19) /* samples: the smallest block past the track's room (1 MB) */
#define MINUS_3DB 0.70710678f

struct MemoryFile {
    const unsigned char *data;
    sf_count_t size;
    sf_count_t at;
};

static sf_count_t memory_length(void *user) {
    return ((MemoryFile *)user)->size;
}

static sf_count_t memory_seek(sf_count_t offset, int whence, void *user) {
    MemoryFile *file = (MemoryFile *)user;
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->at : file->size;
    if (offset < -base || offset > file->size - base)
        return -1;
    file->at = base + offset;
    return file->at;
}

static sf_count_t memory_read(void *out, sf_count_t count, void *user) {
    MemoryFile *file = (MemoryFile *)user;
    sf_count_t left = file->size - file->at;
    if (count > left)
        count = left;
    if (count <= 0)
        return 0;
    memcpy(out, file->data + file->at, (size_t)count);
    file->at += count;
    return count;
}

static sf_count_t memory_write(const void *, sf_count_t, void *) {
    return 0;
}

static sf_count_t memory_tell(void *user) {
    return ((MemoryFile *)user)->at;
}

/* ---------------------------------------------------------------------------
 * Downmix
 * ------------------------------------------------------------------------- */

/* Channel orders when the file names none: WAV's and FLAC's, and the one
 * Ogg Vorbis and Opus share. */
static const int orderWav[9][8] = {
    {},
    {SF_CHANNEL_MAP_MONO},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
     SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
     SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
     SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
     SF_CHANNEL_MAP_SIDE_RIGHT},
};

static const int orderVorbis[9][8] = {
    {},
    {SF_CHANNEL_MAP_MONO},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
     SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_LFE},
    {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
     SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
     SF_CHANNEL_MAP_LFE},
};

/* What one speaker position gives each side (BS.775: fronts whole, centre
 * and surrounds at -3 dB, LFE dropped). */
static void downmix_weights(int position, float *left, float *right) {
    *left = *right = 0.0f;
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        *left = 1.0f;
        break;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        *right = 1.0f;
        break;
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        *left = MINUS_3DB;
        break;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        *right = MINUS_3DB;
        break;
    case SF_CHANNEL_MAP_LFE:
        break;
    default: /* centres, and positions with no side */
        *left = *right = MINUS_3DB;
        break;
    }
}

/* Weights of each channel on the left and right output. Mono goes whole to
 * both sides, stereo as it is; more channels by their layout, scaled so that
 * no side can pass full scale. */
static void downmix_matrix(SNDFILE *file, const SF_INFO &info, float weights[][2]) {
    int channels = info.channels;
    if (channels <= 2) {
        weights[0][0] = 1.0f;
        weights[0][1] = channels == 1 ? 1.0f : 0.0f;
        if (channels == 2) {
            weights[1][0] = 0.0f;
            weights[1][1] = 1.0f;
        }
        return;
    }
    /* Only a RIFF WAV's map is asked for: libsndfile 1.2 keeps an RF64
     * file's map at the size of its first format chunk, and a second chunk
     * with more channels makes the copy read past it. */
    int type = info.format & SF_FORMAT_TYPEMASK;
    int map[SOUND_TRACK_MAX_CHANNELS];
    bool named =
        file && (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) &&
        sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map, (int)sizeof(int) * channels) == SF_TRUE;
    for (int c = 0; named && c < channels; c++)
        named = map[c] > SF_CHANNEL_MAP_INVALID && map[c] < SF_CHANNEL_MAP_MAX;
    if (!named) {
        bool ogg = type == SF_FORMAT_OGG;
        memcpy(map, ogg ? orderVorbis[channels] : orderWav[channels], sizeof(int) * channels);
    }
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int c = 0; c < channels; c++) {
        downmix_weights(map[c], &weights[c][0], &weights[c][1]);
        sumLeft += weights[c][0];
        sumRight += weights[c][1];
    }
    float most = sumLeft > sumRight ? sumLeft : sumRight;
    if (most > 1.0f)
        for (int c = 0; c < channels; c++) {
            weights[c][0] /= most;
            weights[c][1] /= most;
        }
}

/* ---------------------------------------------------------------------------
 * Decoding
 * ------------------------------------------------------------------------- */

/* Samples decoded past the track's room. Mapped from the system rather than
 * the heap: the player's heap keeps freed blocks resident (see
 * dkernel_tuneMemory), and these go as soon as they are moved. */
struct SpillBlock {
    int16_t *samples;
    size_t used, room;
};

/* A decoder on the file's bytes: libsndfile, or libmpg123 for MP3 (which
 * libsndfile would also reach, but with the library's notes printed on the
 * standard error stream). */
struct Decoder {
    MemoryFile *memory = NULL;
    SNDFILE *file = NULL;
    mpg123_handle *mp3 = NULL;
    int channels = 0;
    int rate = 0;
    int64_t frames = -1; /* as the file states it; -1 when it does not */
    bool failed = false;
    float weights[SOUND_TRACK_MAX_CHANNELS][2] = {};
    soxr_t resampler = NULL;
    std::vector<int16_t> *pcm = NULL;
    size_t maxSamples = 0; /* the size of `pcm` at the length limit */
    const std::atomic<bool> *stop = NULL;
    std::vector<SpillBlock> spill; /* samples past the room of `pcm`, in order */
    size_t spilled = 0;            /* samples in `spill` */
    ~Decoder() {
        for (const SpillBlock &block : spill)
            munmap(block.samples, block.room * sizeof(int16_t));
        if (resampler)
            soxr_delete(resampler);
        if (file)
            sf_close(file);
        if (mp3)
            mpg123_delete(mp3);
    }
};

/* ---------------------------------------------------------------------------
 * Sources
 * ------------------------------------------------------------------------- */

/* A start that no format libsndfile reads could take for another: a file
 * with it that does not open is damaged, not unknown. */
static bool decode_knownStart(const unsigned char *data, size_t length) {
    static const char *const magics[] = {"RIFF", "RIFX", "RF64", "OggS", "fLaC", "FORM"};
    for (const char *magic : magics)
        if (length >= strlen(magic) && memcmp(data, magic, strlen(magic)) == 0)
            return true;
    return false;
}

static bool decode_isMp3(const unsigned char *data, size_t length) {
    if (length >= 3 && memcmp(data, "ID3", 3) == 0)
        return true;
    return length >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0; /* a frame's sync */
}

static int source_openSndfile(Decoder *d) {
    SF_VIRTUAL_IO io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info;
    memset(&info, 0, sizeof info);
    d->file = sf_open_virtual(&io, SFM_READ, &info, d->memory);
    if (!d->file)
        return sf_error(NULL) == SF_ERR_UNRECOGNISED_FORMAT &&
                       !decode_knownStart(d->memory->data, (size_t)d->memory->size)
                   ? SOUND_ERR_FILE_FORMAT
                   : SOUND_ERR_FILE_BAD;
    d->channels = info.channels;
    d->rate = info.samplerate;
    if (info.frames > 0 && info.frames < SF_COUNT_MAX)
        d->frames = info.frames;
    if (d->channels >= 1 && d->channels <= SOUND_TRACK_MAX_CHANNELS)
        downmix_matrix(d->file, info, d->weights);
    return SOUND_OK;
}

static ssize_t mp3_read(void *user, void *out, size_t count) {
    return (ssize_t)memory_read(out, (sf_count_t)count, user);
}

static off_t mp3_seek(void *user, off_t offset, int whence) {
    return (off_t)memory_seek((sf_count_t)offset, whence, user);
}

static int source_openMp3(Decoder *d) {
    d->mp3 = mpg123_new(NULL, NULL);
    if (!d->mp3)
        return SOUND_ERR_MEMORY;
    long rate = 0;
    int channels = 0, encoding = 0;
    /* Gapless: the encoder's delay and padding (from lame's tag or the same
     * tag as ffmpeg writes it) come off. */
    if (mpg123_param(d->mp3, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT,
                     0.0) != MPG123_OK ||
        mpg123_replace_reader_handle(d->mp3, mp3_read, mp3_seek, NULL) != MPG123_OK ||
        mpg123_open_handle(d->mp3, d->memory) != MPG123_OK ||
        mpg123_getformat(d->mp3, &rate, &channels, &encoding) != MPG123_OK)
        return SOUND_ERR_FILE_BAD;
    /* Keep this format for the whole file. */
    if (mpg123_format_none(d->mp3) != MPG123_OK ||
        mpg123_format(d->mp3, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return SOUND_ERR_FILE_BAD;
    d->channels = channels;
    d->rate = (int)rate;
    off_t frames = mpg123_length(d->mp3);
    if (frames > 0)
        d->frames = (int64_t)frames;
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.channels = channels;
    downmix_matrix(NULL, info, d->weights);
    return SOUND_OK;
}

/* Up to `frames` float frames of the file's own channels; 0 at the end or
 * after a fault (then `failed`). */
static size_t source_read(Decoder *d, float *out, size_t frames) {
    if (d->file) {
        sf_count_t got = sf_readf_float(d->file, out, (sf_count_t)frames);
        if (got <= 0) {
            d->failed = sf_error(d->file) != SF_ERR_NO_ERROR;
            return 0;
        }
        return (size_t)got;
    }
    size_t bytes = frames * (size_t)d->channels * sizeof(float);
    size_t done = 0;
    for (;;) {
        int result = mpg123_read(d->mp3, (unsigned char *)out, bytes, &done);
        if (result == MPG123_NEW_FORMAT && done == 0)
            continue; /* only the same format can follow: it is the one set */
        if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
            d->failed = true;
        return d->failed ? 0 : done / ((size_t)d->channels * sizeof(float));
    }
}

/* ---------------------------------------------------------------------------
 * To the track
 * ------------------------------------------------------------------------- */

static int16_t to_sample(float s) {
    float v = s * 32768.0f;
    return (int16_t)(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : lrintf(v));
}

/* A new spill block of a sixteenth of what is decoded so far: moving one
 * into the track costs at most that beside it, and a 30-minute track takes
 * under a hundred blocks. */
static SpillBlock &spill_grow(Decoder *d) {
    size_t room = std::max((size_t)SPILL_MIN, (d->pcm->size() + d->spilled) / 16);
    void *samples =
        mmap(NULL, room * sizeof(int16_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (samples == MAP_FAILED)
        throw std::bad_alloc();
    d->spill.push_back({(int16_t *)samples, 0, room});
    return d->spill.back();
}

/* Rounds stereo float frames into the track's room, then into spill blocks;
 * false past the limit. */
static bool decode_append(Decoder *d, const float *stereo, size_t frames) {
    std::vector<int16_t> &pcm = *d->pcm;
    size_t count = frames * 2, i = 0;
    if (pcm.size() + d->spilled + count > d->maxSamples)
        return false;
    if (d->spill.empty()) {
        size_t at = pcm.size(), fit = std::min(count, pcm.capacity() - at);
        pcm.resize(at + fit);
        for (; i < fit; i++)
            pcm[at + i] = to_sample(stereo[i]);
    }
    while (i < count) {
        SpillBlock *block = d->spill.empty() ? NULL : &d->spill.back();
        if (!block || block->used == block->room)
            block = &spill_grow(d);
        size_t n = std::min(count - i, block->room - block->used);
        for (size_t j = 0; j < n; j++)
            block->samples[block->used + j] = to_sample(stereo[i + j]);
        block->used += n;
        d->spilled += n;
        i += n;
    }
    return true;
}

/* Moves the spill blocks into the track, sized once to the whole; each
 * block is unmapped as soon as it is in. */
static void spill_join(Decoder *d) {
    if (d->spill.empty())
        return;
    std::vector<int16_t> &pcm = *d->pcm;
    if (pcm.capacity() < pcm.size() + d->spilled) {
        std::vector<int16_t> whole;
        whole.reserve(pcm.size() + d->spilled);
        whole.assign(pcm.begin(), pcm.end());
        pcm.swap(whole);
    }
    for (SpillBlock &block : d->spill) {
        pcm.insert(pcm.end(), block.samples, block.samples + block.used);
        munmap(block.samples, block.room * sizeof(int16_t));
        block.samples = NULL;
        block.room = 0;
    }
    d->spill.clear();
    d->spilled = 0;
}

/* Feeds stereo frames through the resampler (or straight on); a null
 * `stereo` ends the input and drains the resampler. */
static int decode_push(Decoder *d, const float *stereo, size_t frames, float *scratch,
                       size_t scratchFrames) {
    if (!d->resampler)
        return decode_append(d, stereo, frames) ? (int)SOUND_OK : (int)SOUND_DECODE_TOO_LONG;
    for (;;) {
        size_t used = 0, made = 0;
        if (soxr_process(d->resampler, stereo, frames, &used, scratch, scratchFrames, &made) !=
            NULL)
            return SOUND_ERR_FILE_BAD;
        if (!decode_append(d, scratch, made))
            return SOUND_DECODE_TOO_LONG;
        if (stereo) {
            stereo += used * 2;
            frames -= used;
        }
        if (frames == 0 && made < scratchFrames)
            return SOUND_OK; /* all taken in, and nothing more waits to come out */
    }
}

static int decode_file(Decoder *d, int rate) {
    const MemoryFile *memory = d->memory;
    int result = decode_isMp3(memory->data, (size_t)memory->size) ? source_openMp3(d)
                                                                  : source_openSndfile(d);
    if (result != SOUND_OK)
        return result;
    if (d->channels > SOUND_TRACK_MAX_CHANNELS)
        return SOUND_DECODE_TOO_MANY_CHANNELS;
    if (d->channels < 1 || d->rate < SOUND_FILE_RATE_MIN || d->rate > SOUND_FILE_RATE_MAX)
        return SOUND_ERR_FILE_BAD;

    /* The length the file states, checked before anything that size is
     * reserved; files that state none are checked as they grow. */
    double ratio = (double)rate / d->rate;
    double maxFrames = (double)SOUND_TRACK_MAX_SECONDS * rate;
    d->maxSamples = d->pcm->size() + (size_t)maxFrames * 2;
    if (d->frames > 0) {
        double expected = ceil((double)d->frames * ratio);
        if (expected > maxFrames)
            return SOUND_DECODE_TOO_LONG;
        /* The whole stated length: room not written is address space, not
         * memory (a header that claims more than it holds costs nothing),
         * and silence compresses far beyond any ratio a cap could assume. */
        d->pcm->reserve(d->pcm->size() + ((size_t)expected + DECODE_SLACK) * 2);
    }

    if (d->rate != rate) {
        soxr_error_t error = NULL;
        soxr_io_spec_t io_spec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        d->resampler = soxr_create(d->rate, rate, 2, &error, &io_spec, &quality, NULL);
        if (!d->resampler || error)
            return SOUND_ERR_MEMORY;
    }

    int channels = d->channels;
    std::vector<float> native((size_t)DECODE_BLOCK * (size_t)channels);
    std::vector<float> stereo((size_t)DECODE_BLOCK * 2);
    size_t scratchFrames = (size_t)(DECODE_BLOCK * ratio) + DECODE_SLACK;
    std::vector<float> scratch(d->resampler ? scratchFrames * 2 : 0);
    for (;;) {
        if (d->stop && d->stop->load(std::memory_order_relaxed))
            return SOUND_DECODE_STOPPED;
        size_t got = source_read(d, native.data(), DECODE_BLOCK);
        if (got == 0)
            break;
        for (size_t i = 0; i < got; i++) {
            const float *in = &native[i * (size_t)channels];
            float left = 0.0f, right = 0.0f;
            for (int c = 0; c < channels; c++) {
                left += in[c] * d->weights[c][0];
                right += in[c] * d->weights[c][1];
            }
            stereo[i * 2] = left;
            stereo[i * 2 + 1] = right;
        }
        result = decode_push(d, stereo.data(), got, scratch.data(), scratchFrames);
        if (result != SOUND_OK)
            return result;
    }
    if (d->failed)
        return SOUND_ERR_FILE_BAD;
    if (d->resampler) {
        result = decode_push(d, NULL, 0, scratch.data(), scratchFrames);
        if (result != SOUND_OK)
            return result;
    }
    spill_join(d);
    return SOUND_OK;
}

int sound_decode(const void *data, size_t length, int rate, std::vector<int16_t> *pcm,
                 const std::atomic<bool> *stop) {
    if (!data || length == 0)
        return SOUND_ERR_FILE_FORMAT;
    if (length > (size_t)SOUND_FILE_MAX_BYTES)
        return SOUND_DECODE_TOO_LARGE;
    if (rate <= 0)
        return SOUND_ERR_INVALID_PARAM;
    size_t before = pcm->size();
    MemoryFile memory = {(const unsigned char *)data, (sf_count_t)length, 0};
    int result;
    try {
        Decoder d;
        d.memory = &memory;
        d.pcm = pcm;
        d.stop = stop;
        result = decode_file(&d, rate);
    } catch (const std::bad_alloc &) {
        result = SOUND_ERR_MEMORY;
    }
    if (result == SOUND_OK && pcm->size() == before)
        result = SOUND_ERR_FILE_BAD; /* no sound in it */
    if (result != SOUND_OK) {
        pcm->resize(before);
        pcm->shrink_to_fit();
        return result;
    }
    /* A stated length far above the real one leaves much unused room. */
    if (pcm->capacity() - pcm->size() > (size_t)rate * 2)
        pcm->shrink_to_fit();
    return SOUND_OK;
}
