/*
 * default_demo_test.cpp - the demo that `make run` plays (data/script.txt):
 * every section type has its part, every file it names is in data/, and a
 * recording of the whole demo has a picture in every frame but the
 * deliberate black ones at its two ends. The demo's length comes from the
 * script: it plays until its last section ends.
 */
#include "support/files.h"
#include "support/pixels.h"
#include "support/run_demo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

/* One namespace a file: the test programs build several files as one unit. */
namespace default_demo_test {

namespace {

const std::string kRoot = DATA_DIR "/..";

std::string read_script() {
    std::ifstream in(DATA_DIR "/script.txt", std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

/* The latest `end` of any section: the played range when demo_end is 0. */
double script_length(const std::string &script) {
    std::istringstream lines(script);
    std::string line;
    double length = 0.0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        double value = 0.0;
        if (words >> key && key == "end" && words >> value && value > length)
            length = value;
    }
    return length;
}

} // namespace

TEST(DefaultDemo, PlaysEveryTypeAndNamesOnlyFilesItHas) {
    std::istringstream lines(read_script());
    std::set<std::string> types;
    std::string line, header;
    bool firstString = false;
    while (std::getline(lines, line)) {
        if (line.rfind("[", 0) == 0) {
            header = line.substr(1, line.find(']') - 1);
            types.insert(header);
            firstString = true;
            continue;
        }
        std::string key = line.substr(0, line.find(' '));
        std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "string" && header == "efxRepeat" && firstString)
            types.insert(value); /* the repeated type counts */
        if (key == "string")
            firstString = false;
        if (key == "spline")
            value = value.substr(0, value.find(' '));
        if ((key == "string" || key == "spline") && value.rfind("data/", 0) == 0) {
            EXPECT_TRUE(exists(kRoot + "/" + value)) << value;
        }
    }
    for (const char *type :
         {"loading",           "quietglass",    "efxBlackWhite",  "efxFader",   "efxInverse",
          "efxRadialBlur",     "efxRenderMesh", "efxRepeat",      "gen3Dimage", "gen3DRay",
          "genBackground",     "genDraw3DS",    "gen3Dmatrix",    "genCamera",  "genImageMatrix",
          "genParticleMatrix", "genMacroBox",   "genParticletex", "genPathway", "genSound"})
        EXPECT_EQ(types.count(type), 1u) << type;
}

TEST(DefaultDemo, EveryRecordedSecondHasAPicture) {
    DemoDir dir;
    /* Every folder of data/ but the font's, which the directory has already. */
    DIR *data = opendir(DATA_DIR);
    ASSERT_TRUE(data != nullptr);
    while (struct dirent *entry = readdir(data)) {
        std::string name = entry->d_name;
        if (name[0] == '.' || name == "fonts" || name == "script.txt")
            continue;
        EXPECT_EQ(symlink((kRoot + "/data/" + name).c_str(), dir.file("data/" + name).c_str()), 0)
            << name;
    }
    closedir(data);
    /* The demo as it is, in a small window, recorded once a second. */
    std::string script = read_script();
    std::string::size_type firstSection = script.find("\n[");
    ASSERT_NE(firstSection, std::string::npos);
    script.insert(firstSection + 1, e2e_windowed() + "record 1\nrecord_fps 1\n");
    dir.write("demo.txt", script);
    dir.write("video/.keep", "");

    DemoRun run = dir.run("demo.txt", {}, 280);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    /* Frame n is the demo at n seconds: black at 0 (the fade in) and at its
     * end (the fade out), a picture in between. */
    const int length = (int)script_length(script);
    ASSERT_GE(length, 60) << "the demo lasts a minute to a minute and a half";
    ASSERT_LE(length, 90) << "the demo lasts a minute to a minute and a half";
    for (int second = 1; second < length; second++) {
        char name[32];
        snprintf(name, sizeof name, "video/%08d.tga", second);
        Image frame = image_load(dir.file(name));
        ASSERT_FALSE(frame.empty()) << "second " << second;
        long sum = 0;
        for (const Rgb &p : frame.pixels)
            sum += p.r + p.g + p.b;
        double mean = (double)sum / (3.0 * (double)frame.pixels.size());
        EXPECT_GT(mean, 6.0) << "second " << second << " is nearly black";
    }
}

}  // namespace default_demo_test
