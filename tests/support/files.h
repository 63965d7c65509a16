/*
 * files.h - the files tests write and read back: whole files as bytes or as
 * text, whether a path names anything, and the fixtures' contents.
 */
#ifndef DEMO_TESTS_FILES_H
#define DEMO_TESTS_FILES_H

#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

/* The whole file; empty when it cannot be read. */
Bytes read_file(const std::string &path);
std::string read_text(const std::string &path);

/* stat succeeds: a file, a folder, or a link to one. */
bool exists(const std::string &path);

/* The fixture tests/fixtures/sound/`name` or tests/fixtures/images/`name`. */
std::string sound_fixture(const std::string &name);
std::string image_fixture(const std::string &name);

#endif
