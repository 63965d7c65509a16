/*
 * timecode.cpp - reads the time-coded test tracks back (see timecode.h).
 */
#include "support/timecode.h"

#include <math.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

// Bytes 18 to 25 are read as one big-endian word; the top 28 bits are kept and the low 36
// replaced, so a frame count of 2^36 + 5 is stored as 5. Inputs shorter than 26 bytes come back
// unchanged.
std::string tc_flacStating(std::string flac, uint64_t frames) {
    /* STREAMINFO: the sample count is the low 36 bits of the 8 bytes at 18 */
    if (flac.size() < 26)
        return flac;
    uint64_t word = 0;
    for (int i = 0; i < 8; i++)
        word = word << 8 | (uint8_t)flac[18 + (size_t)i];
    word = (word & ~((1ull << 36) - 1)) | (frames & ((1ull << 36) - 1));
    // Written back from byte 25 down to 18, the lowest byte first, matching the big-endian read.
    for (int i = 7; i >= 0; i--, word >>= 8)
        flac[18 + (size_t)i] = (char)(word & 0xFF);
    return flac;
}

// Each 4-byte stereo frame starts with the little-endian left sample; a partial frame at the end
// is ignored, and an unreadable file gives an empty vector.
std::vector<int16_t> tc_leftOfFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string bytes = data.str();
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        left.push_back((int16_t)((uint8_t)bytes[i] | ((uint8_t)bytes[i + 1] << 8)));
    return left;
}

std::vector<int16_t> tc_left(const int16_t *stereo, size_t frames) {
    std::vector<int16_t> left(frames);
    for (size_t i = 0; i < frames; i++)
        left[i] = stereo[2 * i];
    return left;
}

// Crossings of `offset` are placed between samples by linear interpolation; two crossings make one
// cycle. At 300 Hz a crossing falls every 73.5 frames, so 9 crossings span 588 frames: 4 cycles
// over 588 / 44100 s gives 300 Hz. Fewer than three crossings read 0.
double tc_pitch(const std::vector<int16_t> &s, size_t from, size_t count, double offset) {
    double first = 0.0, last = 0.0;
    int crossings = 0;
    for (size_t i = from; i + 1 < from + count && i + 1 < s.size(); i++) {
        double a = s[i] - offset, b = s[i + 1] - offset;
        if ((a <= 0 && b > 0) || (a >= 0 && b < 0)) {
            double at = (double)i + a / (a - b);
            if (crossings++ == 0)
                first = at;
            last = at;
        }
    }
    if (crossings < 3 || last <= first)
        return 0.0;
    return (crossings - 1) / 2.0 / ((last - first) / TC_RATE);
}

double tc_mean(const std::vector<int16_t> &s, size_t from, size_t count) {
    double sum = 0.0;
    size_t n = 0;
    // Only the part of the range inside s counts; an empty overlap gives 0.
    for (size_t i = from; i < from + count && i < s.size(); i++, n++)
        sum += s[i];
    return n ? sum / (double)n : 0.0;
}

static double segment_hz(int k) {
    return 300.0 + 20.0 * k;
}

int tc_segment(const std::vector<int16_t> &s, size_t from, double offset) {
    double hz = tc_pitch(s, from, TC_WINDOW, offset);
    // Rounds to the nearest segment and accepts it within 5 Hz: 342 Hz gives segment 2 (340 Hz),
    // while 350 Hz rounds to 3 (360 Hz), is 10 Hz off and gives -1.
    int k = (int)lround((hz - 300.0) / 20.0);
    return k >= 0 && fabs(hz - segment_hz(k)) < 5.0 ? k : -1;
}

size_t tc_onset(const std::vector<int16_t> &s, size_t bufferFrames, size_t from) {
    for (size_t i = from; i < s.size(); i++)
        if (abs(s[i]) > 64)
            return i - i % bufferFrames;
    return s.size();
}

TcReading tc_trackTime(const std::vector<int16_t> &s, size_t at, double offset) {
    TcReading r;
    if (at + 3 * TC_SEGMENT > s.size()) {
        r.why = "less than 300 ms captured after frame " + std::to_string(at);
        return r;
    }
    /* A window across a step reads no pitch: the next one is past it. */
    size_t from = at;
    r.segment = tc_segment(s, from, offset);
    if (r.segment < 0) {
        from = at + TC_WINDOW;
        r.segment = tc_segment(s, from, offset);
    }
    if (r.segment < 0) {
        r.why = "no track pitch at frame " + std::to_string(at);
        return r;
    }
    // Halfway between this segment's pitch and the next one's; the first window above it straddles
    // the step.
    double middle = (segment_hz(r.segment) + segment_hz(r.segment + 1)) / 2.0;
    // Windows move 44 frames (1 ms) at a time across at most two segments from `from`.
    for (size_t w = from; w + TC_WINDOW < from + 2 * TC_SEGMENT; w += TC_RATE / 1000) {
        if (tc_pitch(s, w, TC_WINDOW, offset) > middle) {
            r.step = w + TC_WINDOW / 2;
            // The step begins segment + 1 at (segment + 1) * 0.1 s; going back from there to `at`
            // gives its time. Segment 4 with the step 2205 frames after `at` gives 0.5 - 0.05 =
            // 0.45 s.
            r.start = (r.segment + 1) * 0.1 - (double)(r.step - at) / TC_RATE;
            r.ok = true;
            return r;
        }
    }
    r.why = "no pitch step after frame " + std::to_string(at);
    return r;
}

bool tc_playsOn(const std::vector<int16_t> &s, const TcReading &r, std::string *why) {
    for (int j = 0; j < 3; j++) {
        // A window centred in segment j after the step, clear of both of its edges; if samples run
        // out first, the reading passes.
        size_t middle = r.step + (size_t)j * TC_SEGMENT + TC_SEGMENT / 2 - TC_WINDOW / 2;
        if (middle + TC_WINDOW > s.size())
            break;
        int heard = tc_segment(s, middle);
        if (heard != r.segment + 1 + j) {
            *why = "segment " + std::to_string(j) + " after the step is " + std::to_string(heard) +
                   ", not " + std::to_string(r.segment + 1 + j);
            return false;
        }
    }
    return true;
}

std::string tc_constantWav(int16_t value, int frames, int rate) {
    std::string wav = "RIFF";
    auto put32 = [&wav](unsigned int v) {
        for (int i = 0; i < 4; i++)
            wav.push_back((char)((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&wav](unsigned int v) {
        wav.push_back((char)(v & 0xFF));
        wav.push_back((char)(v >> 8));
    };
    // 36 header bytes after this field plus two per frame: 100 frames give 236 here and 200 in the
    // data size.
    put32(36 + 2 * (unsigned)frames);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32((unsigned)rate);
    put32(2 * (unsigned)rate);
    put16(2);
    put16(16);
    wav += "data";
    put32(2 * (unsigned)frames);
    for (int i = 0; i < frames; i++)
        put16((uint16_t)value);
    return wav;
}
