/*
 * pattern.cpp - the tests' text matcher (see pattern.h): the pattern is read
 * into a list of items, each a character test with its repeat counts, and
 * matched by trying the most repeats first and backing off, the order in
 * which ECMAScript picks among the ways a text can match.
 */
#include "support/pattern.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

// One pattern element: a literal, any character but a newline, a set, or an anchor. min and max
// are its repeat counts, exactly once unless a quantifier follows.
struct Item {
    enum Kind { CHAR, ANY, SET, START, END } kind = CHAR;
    char c = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges; /* SET: inclusive */
    int min = 1, max = 1;                      /* max -1: no limit */

    // Whether one character fits this item. Anchors take no character, so they fall to the default
    // case.
    bool takes(char x) const {
        switch (kind) {
        case CHAR:
            return x == c;
        case ANY:
            return x != '\n';
        case SET: {
            bool in = false;
            for (const auto &range : ranges)
                in = in || (x >= range.first && x <= range.second);
            // A character in any range is in the set, and negation flips that. With [^a-c] and
            // 'b', in is true and negated is true, so 'b' is refused.
            return in != negated;
        }
        default:
            return false;
        }
    }
};

// Only \n and \t change meaning. Any other escaped character stands for itself, so \. is a literal
// dot and \[ a literal bracket.
char unescaped(char c) {
    return c == 'n' ? '\n' : c == 't' ? '\t' : c;
}

/* Reads {n}, {n,} or {n,m} at pattern[at] (the brace); false when malformed. */
bool read_braces(const std::string &p, size_t &at, Item &item) {
    size_t close = p.find('}', at);
    if (close == std::string::npos)
        return false;
    // The text between the braces is examined. "{2,5}" gives low "2" and high "5". "{3}" has no
    // comma, so high is low and the count is exact. "{2,}" leaves high empty, so max becomes -1,
    // no limit.
    std::string inside = p.substr(at + 1, close - at - 1);
    size_t comma = inside.find(',');
    std::string low = inside.substr(0, comma);
    std::string high = comma == std::string::npos ? low : inside.substr(comma + 1);
    if (low.empty() || low.find_first_not_of("0123456789") != std::string::npos ||
        high.find_first_not_of("0123456789") != std::string::npos)
        return false;
    item.min = atoi(low.c_str());
    item.max = high.empty() ? -1 : atoi(high.c_str());
    at = close + 1;
    // Also refuses a range whose upper count is below its lower one, as in {5,2}.
    return item.max < 0 || item.max >= item.min;
}

/* The pattern's items; false (and a test failure) when it is malformed. */
bool parse(const std::string &p, std::vector<Item> &items) {
    size_t at = 0;
    while (at < p.size()) {
        char c = p[at];
        Item item;
        // Anchors are pushed at once, so a quantifier right after ^ or $ is met as a stray
        // metacharacter on the next pass and fails.
        if (c == '^' || c == '$') {
            item.kind = c == '^' ? Item::START : Item::END;
            items.push_back(item);
            at++;
            continue;
        }
        // These characters are only legal after an item, where the quantifier step below consumes
        // them. Met here, they are unsupported or misplaced.
        if (c == '*' || c == '+' || c == '?' || c == '{' || c == '}' || c == '(' || c == ')' ||
            c == '|' || c == ']') {
            ADD_FAILURE() << "pattern \"" << p << "\": '" << c << "' at " << at
                          << " is not supported here";
            return false;
        }
        if (c == '.') {
            item.kind = Item::ANY;
            at++;
        } else if (c == '\\') {
            if (at + 1 >= p.size()) {
                ADD_FAILURE() << "pattern \"" << p << "\" ends in a backslash";
                return false;
            }
            item.c = unescaped(p[at + 1]);
            at += 2;
        } else if (c == '[') {
            item.kind = Item::SET;
            at++;
            if (at < p.size() && p[at] == '^') {
                item.negated = true;
                at++;
            }
            // Each member is one character or a range low-high. A '-' just before ']' is not a
            // range: "[a-]" gives 'a' and then '-' as its own member.
            while (at < p.size() && p[at] != ']') {
                char low = p[at];
                if (low == '\\' && at + 1 < p.size())
                    low = unescaped(p[++at]);
                at++;
                char high = low;
                if (at + 1 < p.size() && p[at] == '-' && p[at + 1] != ']') {
                    high = p[++at];
                    if (high == '\\' && at + 1 < p.size())
                        high = unescaped(p[++at]);
                    at++;
                }
                item.ranges.push_back({low, high});
            }
            // The pattern ran out before the closing ']'.
            if (at >= p.size()) {
                ADD_FAILURE() << "pattern \"" << p << "\": '[' without its ']'";
                return false;
            }
            at++;
        } else {
            item.c = c;
            at++;
        }
        // An optional quantifier: * gives 0 to unlimited, + gives 1 to unlimited, ? gives 0 to 1.
        // Braces are read by read_braces.
        if (at < p.size()) {
            char q = p[at];
            if (q == '*' || q == '+' || q == '?') {
                item.min = q == '+' ? 1 : 0;
                item.max = q == '?' ? 1 : -1;
                at++;
            } else if (q == '{' && !read_braces(p, at, item)) {
                ADD_FAILURE() << "pattern \"" << p << "\": a malformed {count}";
                return false;
            }
        }
        items.push_back(item);
    }
    return true;
}

const size_t NO_MATCH = std::string::npos;

/* Where a match of items[i...] from text[pos] ends, trying the most repeats
 * first; with `whole`, only a match to the end of the text counts. */
size_t match_from(const std::vector<Item> &items, size_t i, const std::string &text, size_t pos,
                  bool whole) {
    // Every item has matched. With whole, the match counts only if the text is used up.
    if (i == items.size())
        return !whole || pos == text.size() ? pos : NO_MATCH;
    const Item &item = items[i];
    if (item.kind == Item::START)
        return pos == 0 ? match_from(items, i + 1, text, pos, whole) : NO_MATCH;
    if (item.kind == Item::END)
        return pos == text.size() ? match_from(items, i + 1, text, pos, whole) : NO_MATCH;
    // Counts how many characters in a row the item can take, capped by max. This is the greediest
    // choice.
    size_t most = 0;
    while (pos + most < text.size() && (item.max < 0 || most < (size_t)item.max) &&
           item.takes(text[pos + most]))
        most++;
    // Tries counts from most down to min. The test n-- > min lets n reach min itself without an
    // unsigned value going below zero. With min 0 and most 2, n takes 2, 1, 0.
    for (size_t n = most + 1; n-- > (size_t)item.min;) {
        size_t end = match_from(items, i + 1, text, pos + n, whole);
        if (end != NO_MATCH)
            return end;
    }
    return NO_MATCH;
}

} // namespace

bool pattern_matches(const std::string &text, const std::string &pattern) {
    std::vector<Item> items;
    // A match anchored at position 0 that must also end at the text's end.
    return parse(pattern, items) && match_from(items, 0, text, 0, true) != NO_MATCH;
}

bool pattern_find(const std::string &text, const std::string &pattern, size_t from, size_t &start,
                  size_t &length) {
    std::vector<Item> items;
    if (!parse(pattern, items))
        return false;
    // pos runs up to text.size() inclusive, so a pattern that can match empty is found at the end
    // too. The first start that matches wins, with the greedy length.
    for (size_t pos = from; pos <= text.size(); pos++) {
        size_t end = match_from(items, 0, text, pos, false);
        if (end != NO_MATCH) {
            start = pos;
            length = end - pos;
            return true;
        }
    }
    return false;
}

bool pattern_found(const std::string &text, const std::string &pattern) {
    size_t start, length;
    return pattern_find(text, pattern, 0, start, length);
}

std::vector<double> printed_times(const std::string &out) {
    static const std::string head = "Current time: ";
    std::vector<double> times;
    size_t start = 0, length = 0;
    // Each match is the head, digits and dots, and a newline. The number lies between the head and
    // that newline, and the next search starts where this match ended.
    for (size_t from = 0; pattern_find(out, head + "[0-9.]+\n", from, start, length);
         from = start + length)
        times.push_back(atof(out.substr(start + head.size(), length - head.size() - 1).c_str()));
    return times;
}
