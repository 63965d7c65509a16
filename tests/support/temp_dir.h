/*
 * temp_dir.h - a scratch folder for tests, removed with what it holds.
 */
#ifndef DEMO_TESTS_TEMP_DIR_H
#define DEMO_TESTS_TEMP_DIR_H

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

/* Makes a fresh directory under /tmp with mkdtemp when constructed, throwing if that fails, and
   removes it with everything in it through a shell rm -rf when destroyed, only reporting a failed
   removal. file joins a name onto the path without checking it; write creates or overwrites that
   file with the given bytes. */
struct TempDir {
    std::string path;

    TempDir() {
        char pattern[] = "/tmp/demo-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path + "'";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const {
        return path + "/" + name;
    }
    /* Writes the file and returns its path. */
    std::string write(const std::string &name, const std::string &content) const {
        std::string full = file(name);
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
};

#endif
