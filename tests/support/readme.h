/*
 * readme.h - the example scripts shown in the README, for the tests that
 * keep them true. A script is a fenced block with a [section] header line.
 */
#ifndef DEMO_TESTS_README_H
#define DEMO_TESTS_README_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> readme_scripts(void) {
    std::ifstream in(DATA_DIR "/../README.md");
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

#endif
