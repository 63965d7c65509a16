/*
 * pattern_test.cpp - the test kit's text matcher against the answers of
 * std::regex (ECMAScript) on the patterns the end-to-end tests use and on
 * the corners of backtracking, anchors and character sets.
 */
#include "support/pattern.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

/* One namespace a file: the test programs build several files as one unit. */
namespace pattern_test {

TEST(Pattern, MatchesWholeTextsAsRegexMatchDoes) {
    struct Case {
        const char *text, *pattern;
        bool matches;
    } cases[] = {
        {"", "", true},
        {"a", "", false},
        {"abc", "abc", true},
        {"abcd", "abc", false},
        {"ab", "abc", false},
        /* the T key's lines */
        {"Current time: 12.345678\nCurrent time: 0.500000\n",
         "Current time: [0-9]+\\.[0-9]{6}\nCurrent time: [0-9]+\\.[0-9]{6}\n", true},
        {"Current time: 12.34567\n", "Current time: [0-9]+\\.[0-9]{6}\n", false},
        {"Current time: 12.3456789\n", "Current time: [0-9]+\\.[0-9]{6}\n", false},
        {"Current time: .345678\n", "Current time: [0-9]+\\.[0-9]{6}\n", false},
        {"Current time: 12x345678\n", "Current time: [0-9]+\\.[0-9]{6}\n", false},
        /* an unescaped dot is any character but a newline */
        {"Score: 12x34", "Score: 12.34", true},
        {"Score: 12\n34", "Score: 12.34", false},
        {"Score: 1.50", "Score: [0-9]+\\.[0-9]{2}", true},
        {"Score: 1.50\n", "Score: [0-9]+\\.[0-9]{2}", false},
        /* optional signs as the camera lines print them */
        {"-0.000000 5\n", "-?0\\.000000 5\n", true},
        {"0.000000 5\n", "-?0\\.000000 5\n", true},
        {"--0.000000 5\n", "-?0\\.000000 5\n", false},
        /* greedy repeats give back what the rest needs */
        {"aaab", "a*ab", true},
        {"aaa", "a+a", true},
        {"a", "a+a", false},
        {"xyz", ".*z", true},
        {"xyz", ".*y", false},
        {"ab", "a?ab", true},
        /* counts */
        {"aaa", "a{3}", true},
        {"aa", "a{3}", false},
        {"aaaa", "a{3}", false},
        {"aaaa", "a{2,}", true},
        {"a", "a{2,}", false},
        {"aaa", "a{1,3}", true},
        {"aaaa", "a{1,3}", false},
        {"", "a{0}", true},
        /* sets, ranges, negation, escapes */
        {"Q7z", "[A-Z][0-9][a-z]", true},
        {"q", "[A-Z]", false},
        {"-", "[-+.0-9e]", true},
        {"e", "[-+.0-9e]", true},
        {"f", "[-+.0-9e]", false},
        {"x", "[^\n]", true},
        {"\n", "[^\n]", false},
        {"]", "[\\]]", true},
        {"a-", "[a\\-]+", true},
        {"[ok]", "\\[ok\\]", true},
        {"a\nb", "a\\nb", true},
        {"\t", "\\t", true},
        /* anchors */
        {"abc", "^abc$", true},
        {"abc", "a^bc", false},
        {"abc", "ab$c", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pattern_matches(c.text, c.pattern), c.matches)
            << "\"" << c.text << "\" against \"" << c.pattern << "\"";
}

TEST(Pattern, FindsTheFirstMatchAsRegexSearchDoes) {
    struct Case {
        const char *text, *pattern;
        size_t from;
        bool found;
        size_t start, length;
    } cases[] = {
        {"abc", "", 0, true, 0, 0},
        {"xxabcxx", "abc", 0, true, 2, 3},
        {"abcabc", "abc", 1, true, 3, 3},
        {"abc", "abd", 0, false, 0, 0},
        /* leftmost first, then the longest of the greedy repeat */
        {"a aa aaa", "a+", 1, true, 2, 2},
        {"Score: 12.34\n", "Score: [0-9]+\\.[0-9]{2}$", 0, false, 0, 0},
        {"x\nScore: 12.34", "Score: [0-9]+\\.[0-9]{2}$", 0, true, 2, 12},
        {"xScore: 12.34", "^Score", 0, false, 0, 0},
        /* the place before a fatal message, up to its colon and newline */
        {"s.txt:12: in [efxFader], start 1.5 s:\nFader: bad\n",
         "^[^\n]*:[0-9]+: in \\[[A-Za-z0-9]+\\], start [-+.0-9e]+ s:\n", 0, true, 0, 38},
        {"Fader: bad\ns.txt:12: in [efxFader], start 1.5 s:\n",
         "^[^\n]*:[0-9]+: in \\[[A-Za-z0-9]+\\], start [-+.0-9e]+ s:\n", 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" for \"" + c.pattern + "\"");
        size_t start = 99, length = 99;
        ASSERT_EQ(pattern_find(c.text, c.pattern, c.from, start, length), c.found);
        EXPECT_EQ(pattern_found(c.text, c.pattern), c.found || c.from > 0);
        if (c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(Pattern, MalformedPatternsAreTestFailures) {
    for (const char *pattern : {"a(b)", "a|b", "*a", "a{2", "a{x}", "[ab", "a\\", "a{3,1}"}) {
        SCOPED_TRACE(pattern);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            EXPECT_FALSE(pattern_matches("ab", pattern));
        }
        EXPECT_EQ(failures.size(), 1) << "one failure for the malformed pattern";
    }
}

TEST(Pattern, PrintedTimesReadsEveryTimeLineInOrder) {
    EXPECT_EQ(printed_times(""), std::vector<double>{});
    EXPECT_EQ(printed_times("Current time: 1.500000\nnoise\nCurrent time: 2.25\nScore: 9.00"),
              (std::vector<double>{1.5, 2.25}));
    /* a line cut short or without digits is no time */
    EXPECT_EQ(printed_times("Current time: 3.0"), std::vector<double>{});
    EXPECT_EQ(printed_times("Current time: x\nCurrent time: 4\n"), std::vector<double>{4});
}

}  // namespace pattern_test
