/*
 * readme.h - the README and the pages of docs/, for the tests that keep them
 * true: the example scripts they show (a script is a fenced block with a
 * [section] header line) and the pages the README links to.
 */
#ifndef DEMO_TESTS_README_H
#define DEMO_TESTS_README_H

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* The whole text of a file; empty when it cannot be read. */
inline std::string doc_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The scripts in the fenced blocks of a Markdown file. */
inline std::vector<std::string> doc_scripts(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> scripts;
    std::string line, block;
    bool inside = false, header = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inside && header)
                scripts.push_back(block);
            inside = !inside;
            block.clear();
            header = false;
        } else if (inside) {
            block += line + "\n";
            header = header || line.rfind("[", 0) == 0;
        }
    }
    return scripts;
}

inline std::vector<std::string> readme_scripts(void) {
    return doc_scripts(ROOT_DIR "/README.md");
}

/* Every .md page under docs/, in subfolders too, as paths from the root
 * ("docs/script.md"), sorted. */
inline void doc_pages_in(const std::string &folder, std::vector<std::string> &pages) {
    DIR *dir = opendir((ROOT_DIR "/" + folder).c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (stat((ROOT_DIR "/" + path).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            doc_pages_in(path, pages);
        else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
            pages.push_back(path);
    }
    closedir(dir);
}

inline std::vector<std::string> doc_pages(void) {
    std::vector<std::string> pages;
    doc_pages_in("docs", pages);
    std::sort(pages.begin(), pages.end());
    return pages;
}

/* The scripts of the README and of every page under docs/. */
inline std::vector<std::string> all_doc_scripts(void) {
    std::vector<std::string> scripts = readme_scripts();
    for (const std::string &page : doc_pages()) {
        std::vector<std::string> more = doc_scripts(ROOT_DIR "/" + page);
        scripts.insert(scripts.end(), more.begin(), more.end());
    }
    return scripts;
}

#endif
