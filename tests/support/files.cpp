/*
 * files.cpp - whole files for tests (see files.h).
 */
#include "support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

// Reads to the end of the stream. When the file cannot be opened, both iterators are at end from
// the start, giving an empty vector.
Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for anything stat can describe. It gives no test of the kind of entry.
bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The name is appended to FIXTURES_DIR "/sound/" and read as bytes into a string.
std::string sound_fixture(const std::string &name) {
    return read_text(std::string(FIXTURES_DIR) + "/sound/" + name);
}

std::string image_fixture(const std::string &name) {
    return read_text(std::string(FIXTURES_DIR) + "/images/" + name);
}
