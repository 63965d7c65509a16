/*
 * export_e2e_test.cpp - `--export` as a user runs it: the video ffmpeg wrote,
 * read back with ffprobe and ffmpeg; the music placed on the timeline to the
 * sample; and the failures that must leave no file behind.
 */
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* One namespace a file: the test programs build several files as one unit. */
namespace export_e2e_test {

namespace {

/* Files in `dir` whose name holds `part`. */
std::string leftovers(const DemoDir &dir, const char *part) {
    return e2e_commandOutput("ls -a '" + dir.path() + "' | grep -F '" + part + "' || true");
}

/* Every name in `sub` of `dir`, hidden ones too, one a line. */
std::string listing(const DemoDir &dir, const char *sub) {
    return e2e_commandOutput("ls -A '" + dir.path() + "/" + sub + "'");
}

/* A fade from black to white over 2 s, the music from 0.5 s. */
std::string fade_with_music(const DemoDir &dir) {
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    /* the loading screen only loads: it lies past the played range */
    return e2e_windowed() + "demo_end 2\n" + e2e_loadingSection(dir, 10, 11) +
           "[efxFader]\nstart 0\nend 2\nlayer 1\nparam 0 0 0 1 1 1 1 1\n"
           "[genSound]\nstart 0.5\nend 2\nstring track.ogg\n";
}

/* Grey level of the middle of frame `n`, decoded by ffmpeg. */
int middle_grey(const std::string &video, int n) {
    std::string pixels = e2e_commandOutput(
        "ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," + std::to_string(n) +
        "),crop=2:2:iw/2:ih/2' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    return pixels.empty() ? -1 : (unsigned char)pixels[0];
}

TEST(Export, WritesTheFadeAndTheMusicOnTheTimeline) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    DemoRun run = dir.runArgs({"--export", "out.mp4", "--fps", "10", "s.txt"}, {}, 240);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string video = dir.file("out.mp4");
    ASSERT_TRUE(dir.has("out.mp4"));
    EXPECT_EQ(leftovers(dir, ".export-"), "") << "no scratch file left";
    EXPECT_FALSE(dir.has("video")) << "no TGA folder needed";
    EXPECT_NE(run.err.find("Export: frame 20/20 (100%)"), std::string::npos) << run.err;

    std::string probe =
        e2e_commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" +
                          video + "'");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    /* the 256 x 128 render area shown at 16:9 */
    EXPECT_NE(probe.find("width=228"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=128"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=20"), std::string::npos) << probe;
    std::string audio = e2e_commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                                          "stream=codec_name -of default=nw=1 '" +
                                          video + "'");
    EXPECT_NE(audio.find("codec_name=aac"), std::string::npos) << audio;

    /* frame n shows time n / 10: the fader at n / 20 */
    for (int n : {0, 10, 19}) {
        int grey = middle_grey(video, n);
        EXPECT_NEAR(grey, 255.0 * n / 20.0, 6) << "frame " << n;
    }

    /* silence until 0.5 s, then the track from its start */
    std::string samples = e2e_commandOutput("ffmpeg -v error -i '" + video +
                                            "' -ac 1 -ar 44100 -f s16le - 2>/dev/null");
    size_t count = samples.size() / 2;
    ASSERT_GT(count, 44100u * 19 / 10) << "about 2 s of sound";
    const int16_t *pcm = (const int16_t *)samples.data();
    size_t first = count;
    for (size_t i = 0; i < count; i++)
        if (abs(pcm[i]) > 3000) {
            first = i;
            break;
        }
    EXPECT_NEAR((double)first / 44100.0, 0.5, 0.01) << "the track starts with its section";
}

/* The WAV click from 0.5 s, the same click as ffmpeg's MP3 from 1 s (each at
 * 0.15 s into its file): the export puts them where the timeline does, with
 * nothing added by either decoder. */
TEST(Export, ClicksLandWhereTheTimelinePutsThem) {
    DemoDir dir;
    dir.copyFixture("sound/click.wav", "click.wav");
    dir.copyFixture("sound/click-ffmpeg.mp3", "click.mp3");
    dir.write("s.txt", e2e_windowed() + "demo_end 1.5\n" + e2e_loadingSection(dir, 10, 11) +
                           "[genSound]\nstart 0.5\nend 1.5\nstring click.wav\n"
                           "[genSound]\nstart 1\nend 1.5\nstring click.mp3\n");
    DemoRun run = dir.runArgs({"--export", "out.mp4", "--fps", "10", "s.txt"}, {}, 240);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string samples = e2e_commandOutput("ffmpeg -v error -i '" + dir.file("out.mp4") +
                                            "' -ac 1 -ar 44100 -f s16le - 2>/dev/null");
    const int16_t *pcm = (const int16_t *)samples.data();
    size_t count = samples.size() / 2;
    /* where each half of the output first reaches half the loudest sample */
    auto onset = [&](size_t from, size_t to) {
        int peak = 0;
        for (size_t i = from; i < to && i < count; i++)
            peak = std::max(peak, abs(pcm[i]));
        for (size_t i = from; i < to && i < count; i++)
            if (abs(pcm[i]) >= peak / 2)
                return (double)i / 44100.0;
        return -1.0;
    };
    double wav = onset(0, 44100 * 9 / 10), mp3 = onset(44100 * 9 / 10, count);
    EXPECT_NEAR(wav, 0.65, 0.001);
    EXPECT_NEAR(mp3, 1.15, 0.001);
    EXPECT_NEAR(mp3 - wav, 0.5, 0.001);
}

/* Every name is a file of that name: ffmpeg would read "pipe:1" as standard
 * output, "take2:" as a protocol, "-" as an option and '%' as a picture
 * number. Nothing else stays beside it. */
TEST(Export, EveryNameIsAFileOfThatName) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const char *name : {"pipe:1.mkv", "file:out.mkv", "take2:final.mp4", "-dash.mp4",
                             "take%03d.mkv", "sub/out.mp4"}) {
        SCOPED_TRACE(name);
        std::string before = listing(dir, "") + listing(dir, "sub");
        DemoRun run = dir.runArgs({"--export", name, "--fps", "10", "--", "s.txt"}, {}, 240);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "") << "nothing on standard output";
        ASSERT_TRUE(dir.has(name));
        std::string probe = e2e_commandOutput(
            "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames "
            "-of default=nw=1 'file:" +
            dir.file(name) + "'");
        EXPECT_NE(probe.find("nb_read_frames=20"), std::string::npos) << probe;
        EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
        ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
        EXPECT_EQ(listing(dir, "") + listing(dir, "sub"), before) << "nothing else written";
    }
}

/* Names ffmpeg writes as a series of files are refused before anything
 * opens. */
TEST(Export, ANameWrittenAsASeriesOfFilesIsRefused) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    for (const char *name : {"f%03d.png", "frame.PNG", "live.m3u8"}) {
        SCOPED_TRACE(name);
        std::string before = listing(dir, "");
        DemoRun run = dir.runArgs({"--export", name, "s.txt"}, {}, 240);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find(std::string("Export: ffmpeg writes '") + name +
                               "' as a series of files, not one video; it was not written"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(listing(dir, ""), before);
    }
}

/* A long export stops on SIGTERM in the middle: no pre-mix of the whole
 * range's music holds it up, and nothing is left. */
TEST(Export, AStopMidWayLeavesNothing) {
    DemoDir dir;
    dir.copyFixture("sound/timecode.ogg", "track.ogg");
    dir.write("s.txt", e2e_windowed() + "demo_end 36000\n" + e2e_loadingSection(dir, 40000, 40001) +
                           "[efxFader]\nstart 0\nend 36000\nlayer 1\nparam 0 0 0 1 1 1 1 1\n"
                           "[genSound]\nstart 0.5\nend 36000\nstring track.ogg\n");
    std::string before = listing(dir, "");
    DemoRun run = dir.runArgsDriven(
        {"--export", "out.mp4", "s.txt"},
        [&](pid_t pid) {
            ASSERT_TRUE(dir.waitForError("Export: frame ", 120));
            kill(pid, SIGTERM);
        },
        240);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("Stopped by signal " + std::to_string(SIGTERM)), std::string::npos)
        << run.err;
    EXPECT_EQ(listing(dir, ""), before);
}

/* The encoder's folder moved away mid-way and another put under its name,
 * with a file where the encoder's would be: the export still writes its own
 * video, and the planted file stays where it was put. */
TEST(Export, AFolderSwappedInUnderTheScratchNameIsNeverWritten) {
    DemoDir dir;
    dir.write("s.txt", e2e_windowed() + "demo_end 8\n" + e2e_loadingSection(dir, 10, 11) +
                           "[efxFader]\nstart 0\nend 8\nlayer 1\nparam 0 0 0 1 1 1 1 1\n");
    std::string planted;
    DemoRun run = dir.runArgsDriven(
        {"--export", "out.mp4", "--fps", "25", "s.txt"},
        [&](pid_t) {
            ASSERT_TRUE(dir.waitForError("Export: frame ", 120));
            std::string folder = leftovers(dir, ".export-");
            folder.erase(folder.find_last_not_of("\n") + 1);
            ASSERT_FALSE(folder.empty());
            ASSERT_EQ(rename(dir.file(folder).c_str(), dir.file("moved").c_str()), 0);
            ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
            planted = folder + "/video.mp4";
            dir.write(planted, "planted");
        },
        240);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(planted.empty());
    EXPECT_EQ(e2e_commandOutput("cat '" + dir.file(planted) + "'"), "planted");
    std::string probe =
        e2e_commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of default=nw=1 '" +
                          dir.file("out.mp4") + "'");
    EXPECT_NE(probe.find("nb_read_frames=200"), std::string::npos) << probe;
    EXPECT_EQ(listing(dir, "moved"), "") << "the encoder's own folder is emptied";
}

TEST(Export, FailuresStopWithAMessageAndLeaveNoFile) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        const char *message;
        const char *output;
    } cases[] = {
        {"no ffmpeg",
         {"--export", "out.mp4", "s.txt"},
         {{"PATH", "/nonexistent"}},
         "Export: ffmpeg was not found",
         "out.mp4"},
        {"a folder that is not there",
         {"--export", "missing/out.mp4", "s.txt"},
         {},
         "Export: cannot write 'missing/out.mp4': No such file or directory",
         "missing/out.mp4"},
        {"a range longer than a day",
         {"--end", "86401", "--export", "out.mp4", "s.txt"},
         {},
         "Export: the played range of 86401 s is longer than 24 hours; 'out.mp4' was not written",
         "out.mp4"},
        {"a range whose frames cannot be counted",
         {"--end", "1e30", "--export", "out.mp4", "s.txt"},
         {},
         "Export: the played range of 1e+30 s is longer than 24 hours",
         "out.mp4"},
        {"a name ffmpeg has no format for",
         {"--export", "out.nosuchformat", "s.txt"},
         {},
         "Export: ffmpeg could not write 'out.nosuchformat'",
         "out.nosuchformat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoRun run = dir.runArgs(c.args, c.env, 240);
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(dir.has(c.output));
        EXPECT_EQ(leftovers(dir, ".export-"), "");
    }
}

/* `--size` draws the frame at the video's size: no scale from the render
 * area, and the picture is the same fade. */
TEST(Export, SizeDrawsTheVideoAtThatSize) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    DemoRun run =
        dir.runArgs({"--export", "out.mp4", "--fps", "10", "--size", "320x180", "s.txt"}, {}, 240);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string probe = e2e_commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=width,height -of csv=p=0 '" +
                                          dir.file("out.mp4") + "'");
    EXPECT_EQ(probe, "320,180\n");
    EXPECT_NEAR(middle_grey(dir.file("out.mp4"), 10), 128, 6);
}

/* A white diagonal line on black, over a 16:9 render area, the tone from
 * the start: a line shows row order and anti-aliasing, the tone the music
 * to the sample. */
std::string diagonal_with_tone(const DemoDir &dir, const char *extra) {
    dir.copyFixture("sound/tone-s16.wav", "tone.wav");
    dir.write("ray.spl", "-3 -2 0  3 2 0  0 1 0 1\n-3 -2 0  3 2 0  0 1 0 1\n");
    dir.write("colour.spl", "1 0 0.5\n1 0 0.5\n");
    dir.write("camera.spl", "0 0 10  0 0 0  0 1 0  60 0.1 500\n0 0 10  0 0 0  0 1 0  60 0.1 500\n");
    return "gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 256\ngl_rttHeight 144\n"
           "sound 0\ndemo_end 1\n" +
           std::string(extra) + e2e_loadingSection(dir, 10, 11) +
           "[genCamera]\nstart 0\nend 1\nlayer 1\nspline camera.spl\n"
           "[gen3DRay]\nstart 0\nend 1\nlayer 2\nparam 1 1\nspline ray.spl\nspline colour.spl\n"
           "[genSound]\nstart 0\nend 1\nstring tone.wav\n";
}

/* The frames of `video` (or of a numbered picture pattern), decoded by
 * ffmpeg as RGB rows from the top. */
std::string rgb_frames(const std::string &input) {
    return e2e_commandOutput("ffmpeg -v error -i '" + input +
                             "' -map 0:v -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

TEST(Export, LosslessKeepsTheDrawnPixelsAndTheMixedSamples) {
    DemoDir dir;
    dir.write("s.txt", diagonal_with_tone(dir, ""));
    DemoRun run =
        dir.runArgs({"--export", "out.mkv", "--fps", "10", "--lossless", "s.txt"}, {}, 240);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string probe = e2e_commandOutput("ffprobe -v error -show_entries stream=codec_name -of "
                                          "csv=p=0 '" +
                                          dir.file("out.mkv") + "'");
    EXPECT_EQ(probe, "ffv1\nflac\n");

    /* the same frames written by the recording, as TGA files */
    DemoDir recorded;
    recorded.write("s.txt", diagonal_with_tone(recorded, e2e_recording(recorded, 10).c_str()));
    DemoRun record = recorded.run("s.txt");
    ASSERT_EQ(record.status, 0) << record.err;
    const size_t frameBytes = 256 * 144 * 3;
    std::string exported = rgb_frames(dir.file("out.mkv"));
    std::string tga = rgb_frames(recorded.file("video/%08d.tga"));
    ASSERT_EQ(exported.size(), 10 * frameBytes);
    ASSERT_GE(tga.size(), exported.size());
    EXPECT_NE(exported.substr(0, frameBytes).find_first_not_of('\0'), std::string::npos)
        << "the line is drawn";
    for (size_t n = 0; n < 10; n++)
        EXPECT_TRUE(exported.compare(n * frameBytes, frameBytes, tga, n * frameBytes, frameBytes) ==
                    0)
            << "frame " << n;

    /* the mono tone from sample 0 on both sides, then silence: 1 s at 44.1 kHz */
    std::string mix = e2e_commandOutput("ffmpeg -v error -i '" + dir.file("out.mkv") +
                                        "' -map 0:a -f s16le - 2>/dev/null");
    std::string tone = e2e_commandOutput("ffmpeg -v error -i '" + dir.file("tone.wav") +
                                         "' -f s16le - 2>/dev/null");
    ASSERT_EQ(mix.size(), 44100u * 2 * 2);
    const int16_t *stereo = (const int16_t *)mix.data(), *mono = (const int16_t *)tone.data();
    size_t toneFrames = tone.size() / 2, differ = 0;
    ASSERT_GT(toneFrames, 0u);
    for (size_t i = 0; i < 44100; i++) {
        int16_t want = i < toneFrames ? mono[i] : 0;
        differ += stereo[2 * i] != want || stereo[2 * i + 1] != want;
    }
    EXPECT_EQ(differ, 0u) << "samples unlike the mix";
}

/* Pixels of the first frame whose `channel` lies strictly between none
 * and full: with a line of full red and no green, only an anti-aliased edge
 * has them. */
size_t between_shades(const DemoDir &dir, const char *script, const char *samples, int channel) {
    DemoRun run = dir.runArgs(
        {"--export", "aa.mkv", "--fps", "10", "--lossless", "--samples", samples, script}, {}, 240);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string frames = rgb_frames(dir.file("aa.mkv"));
    size_t count = 0;
    for (size_t i = channel; i < frames.size() && i < 256 * 144 * 3; i += 3)
        count += frames[i] != 0 && (unsigned char)frames[i] != 255;
    unlink(dir.file("aa.mkv").c_str());
    return count;
}

/* The grey copy laid over the frame (grey from red, into green too) has
 * the smoothed edge: copies read the resolved picture. */
TEST(Export, SamplesSmoothADiagonalEdgeAndCopiesOfTheFrame) {
    DemoDir dir;
    std::string script = diagonal_with_tone(dir, "");
    dir.write("s.txt", script);
    dir.write("grey.txt", script + "[efxBlackWhite]\nstart 0\nend 1\nlayer 3\nparam 1 1\n");
    struct Case {
        const char *script, *samples;
        int channel;
        bool smooth;
    } cases[] = {
        {"s.txt", "1", 0, false},
        {"s.txt", "4", 0, true},
        {"grey.txt", "1", 1, false},
        {"grey.txt", "4", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.script) + " with " + c.samples + " samples");
        size_t shades = between_shades(dir, c.script, c.samples, c.channel);
        if (c.smooth)
            EXPECT_GT(shades, 20u);
        else
            EXPECT_EQ(shades, 0u);
    }
}

TEST(Export, BadOptionsAreRefusedBeforeAnythingOpens) {
    DemoDir dir;
    dir.write("s.txt", fade_with_music(dir));
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--export", "out.mp4", "--size", "321x180"}, "Bad size '321x180' for --size"},
        {{"--export", "out.mp4", "--size", "320x"}, "Bad size '320x' for --size"},
        {{"--size", "320x180"}, "--size is for --export"},
        {{"--export", "out.mp4", "--lossless"},
         "--lossless writes a Matroska file: name it .mkv, not 'out.mp4'"},
        {{"--export", "out.mp4", "--samples", "3"}, "Bad count '3' for --samples: 1, 2, 4 or 8"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::string before = listing(dir, "");
        c.args.push_back("s.txt");
        DemoRun run = dir.runArgs(c.args, {}, 240);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: demoplayer"), std::string::npos) << run.err;
        EXPECT_EQ(listing(dir, ""), before);
    }
}

} // namespace

}  // namespace export_e2e_test
