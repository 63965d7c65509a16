/*
 * readme_test.cpp - every script the README and the pages of docs/ show
 * plays: it is run as written against the repository's data, with only the
 * window made small and the recording clock and a short played range added
 * after its globals. And the README, the front door, links every page.
 */
#include "support/readme.h"
#include "support/run_demo.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace readme_test {

static int frames_in(const std::string &path) {
    int count = 0;
    if (DIR *dir = opendir(path.c_str())) {
        while (struct dirent *entry = readdir(dir))
            count += strstr(entry->d_name, ".tga") != nullptr;
        closedir(dir);
    }
    return count;
}

static void expect_plays(const std::string &script) {
    SCOPED_TRACE(script);
    DemoDir dir;
    for (const char *folder : {"images", "music", "splines", "3ds", "show", "quietglass"})
        ASSERT_EQ(symlink((std::string(DATA_DIR "/") + folder).c_str(),
                          dir.file(std::string("data/") + folder).c_str()),
                  0);
    ASSERT_EQ(mkdir(dir.file("video").c_str(), 0755), 0);
    /* The added globals go before the first section. */
    std::string::size_type sections = 0;
    if (script.rfind("[", 0) != 0) {
        sections = script.find("\n[");
        ASSERT_NE(sections, std::string::npos);
        sections++;
    }
    dir.write("s.txt", script.substr(0, sections) +
                           "gl_fullscreen 0\ngl_width 320\ngl_height 240\ngl_rttWidth 256\n"
                           "gl_rttHeight 128\n" +
                           "record 1\nrecord_fps 10\ndemo_end 0.5\n" + script.substr(sections));
    DemoRun run = dir.run("s.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GE(frames_in(dir.file("video")), 5);
}

TEST(Readme, EveryScriptShownPlays) {
    std::vector<std::string> scripts = readme_scripts();
    ASSERT_FALSE(scripts.empty()) << "no script found in the README";
    for (const std::string &script : scripts)
        expect_plays(script);
}

TEST(Readme, EveryScriptShownInDocsPlays) {
    std::vector<std::string> pages = doc_pages();
    ASSERT_FALSE(pages.empty()) << "no page found under " ROOT_DIR "/docs";
    for (const std::string &page : pages) {
        SCOPED_TRACE(page);
        for (const std::string &script : doc_scripts(ROOT_DIR "/" + page))
            expect_plays(script);
    }
}

/* A page is linked when the README names it as a link target: "(docs/x.md)". */
TEST(Readme, LinksEveryPageOfDocs) {
    std::string readme = doc_text(ROOT_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    for (const std::string &page : doc_pages())
        EXPECT_NE(readme.find("](" + page + ")"), std::string::npos)
            << "the README does not link " << page;
}

}  // namespace readme_test
