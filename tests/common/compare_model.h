// CompareStringA step by step as the collation rules give it: cursors that
// only move forward, an end only for a count of 0 or more, the first
// difference of word sort, and the rule for strings that end by their
// counts. Kept literal rather than fast, so that it can be held against the
// rules; the tests and the fuzz target hold the library to it. A string is
// the bytes that a call may read (its count's worth, or up to and including
// its first NUL) and its count; the model reads no byte past them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "data/char_tables.h"

namespace comparemodel {

constexpr uint32_t kIgnoreCase = 0x00000001;  // NORM_IGNORECASE
constexpr uint32_t kStringSort = 0x00001000;  // SORT_STRINGSORT

inline int Model(uint32_t flags, const std::vector<unsigned char> &s1, int count1, const std::vector<unsigned char> &s2,
                 int count2) {
    const bool ignoreCase = (flags & kIgnoreCase) != 0;
    const bool wordSort = (flags & kStringSort) == 0;
    auto weight = [&](unsigned char c) -> int {
        return morvalin::SortWeightTable[ignoreCase ? morvalin::UpperTable[c] : c];
    };
    size_t i1 = 0, i2 = 0;
    auto atEnd1 = [&] { return count1 >= 0 && i1 == static_cast<size_t>(count1); };
    auto atEnd2 = [&] { return count2 >= 0 && i2 == static_cast<size_t>(count2); };
    int first = 0, diff = 0;
    bool stop = false;
    // SkipIgnorables for one cursor.
    auto skip = [&](const std::vector<unsigned char> &s, size_t &i, const auto &atEnd) {
        while (s[i] == 0x27 || s[i] == 0x2D) {
            ++i;
            if (atEnd()) {
                stop = true;
                return;
            }
        }
    };
    for (;;) {
        if (atEnd1() || atEnd2()) break;  // step 1
        if (wordSort) {                   // step 2
            if (first == 0) first = weight(s1[i1]) - weight(s2[i2]);
            skip(s1, i1, atEnd1);
            skip(s2, i2, atEnd2);
            if (stop) break;
        }
        diff = weight(s1[i1]) - weight(s2[i2]);  // step 3
        if (diff != 0) break;                    // step 4
        if (s1[i1] == 0 || s2[i2] == 0) break;   // step 5
        ++i1;                                    // step 6
        ++i2;
    }
    if (diff == 0) diff = first;  // step 7
    if (diff == 0) {              // step 8
        if (atEnd1()) {
            if (!atEnd2() && s2[i2] != 0) diff = -1;
        } else if (atEnd2() && s1[i1] != 0) {
            diff = 1;
        }
    }
    return diff < 0 ? 1 : diff == 0 ? 2 : 3;  // step 9
}

}  // namespace comparemodel
