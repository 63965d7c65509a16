/*
 * timecode.h - reads the time-coded test tracks back from mixed samples
 * (tools/make_timecode_track.py: the pitch of segment k, 100 ms long, is
 * 300 + 20 k Hz), to tell where in a track a stretch of output was taken.
 */
#ifndef DEMO_TESTS_TIMECODE_H
#define DEMO_TESTS_TIMECODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

static const int TC_RATE = 44100;
static const int TC_SEGMENT = TC_RATE / 10; /* frames per pitch step */
static const int TC_WINDOW = TC_RATE / 50;  /* 20 ms to read a pitch */

/* A mono 16-bit WAV file of `frames` samples at `rate`, every one `value`. */
std::string tc_constantWav(int16_t value, int frames, int rate = TC_RATE);

/* The FLAC file `flac` with its header stating `frames` sample frames (the
 * length limit's tests: nothing else of the file changes). */
std::string tc_flacStating(std::string flac, uint64_t frames);

/* The left side of interleaved 16-bit stereo, from a raw file or a buffer. */
std::vector<int16_t> tc_leftOfFile(const std::string &path);
std::vector<int16_t> tc_left(const int16_t *stereo, size_t frames);

/* Frequency from the crossings of `offset` in [from, from + count); 0 if too
 * few. */
double tc_pitch(const std::vector<int16_t> &s, size_t from, size_t count, double offset = 0.0);

/* Mean of [from, from + count). */
double tc_mean(const std::vector<int16_t> &s, size_t from, size_t count);

/* The track segment sounding in [from, from + TC_WINDOW), or -1; `offset`
 * is a constant that another track adds. */
int tc_segment(const std::vector<int16_t> &s, size_t from, double offset = 0.0);

/* The edge of the mixing buffer of `bufferFrames` where sound begins at or
 * after `from`; s.size() when none. */
size_t tc_onset(const std::vector<int16_t> &s, size_t bufferFrames, size_t from = 0);

struct TcReading {
    bool ok = false;
    std::string why;
    double start = 0.0; /* track time at the reading's first frame */
    size_t step = 0;    /* the first pitch step after it */
    int segment = -1;   /* the segment before that step */
};

/* Where in the track the sound from `at` on was taken: the segment from the
 * pitch right there (or just past a step that falls there), the exact time
 * from where the next step falls. */
TcReading tc_trackTime(const std::vector<int16_t> &s, size_t at, double offset = 0.0);

/* How many of the (up to) three segments after the reading's step are the
 * ones that follow; fills `why` with the first that is not. */
bool tc_playsOn(const std::vector<int16_t> &s, const TcReading &r, std::string *why);

#endif
