/*
 * pattern.h - checks printed text against a pattern: lines whose numbers
 * vary from run to run ("Current time: 12.345678"), a prefix to strip.
 *
 * The patterns are the few pieces of ECMAScript regular expressions the
 * tests use, with the same meaning, matched by backtracking without
 * <regex> (which costs every file that includes it seconds to compile):
 *   c         the character c; \c the character c itself (\n, \t: newline, tab)
 *   .         any character but a newline
 *   [a-z.]    one of a set of characters and ranges; [^\n] none of them
 *   * + ?     the item before, any number of times, at least once, at most
 *             once; {n} {n,} {n,m} exactly n, at least n, n to m times
 *             (greedy: as many as still let the rest match)
 *   ^ $       the start and the end of the text
 * No groups and no alternatives: a malformed pattern is a test failure.
 */
#ifndef DEMO_TESTS_PATTERN_H
#define DEMO_TESTS_PATTERN_H

#include <stddef.h>

#include <string>
#include <vector>

/* The whole text matches (std::regex_match). */
bool pattern_matches(const std::string &text, const std::string &pattern);

/* Some part of the text matches (std::regex_search). */
bool pattern_found(const std::string &text, const std::string &pattern);

/* The first match that starts at or after `from`: its start and length, as
 * std::regex_search finds it; false when there is none. */
bool pattern_find(const std::string &text, const std::string &pattern, size_t from, size_t &start,
                  size_t &length);

/* The numbers of the "Current time: N" lines that the T key prints, in order. */
std::vector<double> printed_times(const std::string &out);

#endif
