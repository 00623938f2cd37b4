// CompareStringA's block scans of long equal stretches, held against the
// step-by-step model (compare_model.h): strings that end flush against a
// no-access page, so that a load past the last byte that the comparison may
// reach faults unless it stays within that byte's aligned block; and long
// strings whose stretches hold ignorables, NULs and differences where a scan
// must stop or may pass. Shared by the native tests (mmap, PROT_NONE) and the
// tests of the DLL (VirtualAlloc, PAGE_NOACCESS); each brings its Guarded
// type: Guarded(size) holds size bytes that end where such a page begins.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <random>
#include <vector>

#include "compare_model.h"

namespace comparescan {

constexpr int kLess = 1, kEqual = 2, kGreater = 3;
constexpr uint32_t kFlags[] = {0, comparemodel::kIgnoreCase, comparemodel::kStringSort,
                               comparemodel::kStringSort | comparemodel::kIgnoreCase};

// Text whose first 80 places hold letters only, so that a comparison hands
// over to the scans within them, and which then holds now and then an
// ignorable, two in a row, and one at places of every remainder modulo 32.
inline std::vector<unsigned char> ScanText(size_t n) {
    std::vector<unsigned char> text(n);
    for (size_t i = 0; i < n; ++i) {
        text[i] = static_cast<unsigned char>('a' + (i * 7) % 26);
        if (i >= 80 && i % 37 == 0) text[i] = '-';
        if (i >= 80 && i % 53 == 0) text[i] = text[i - 1] = '\'';
        if (i % 5 == 0) text[i] = static_cast<unsigned char>(text[i] & ~0x20);  // capitals, for IGNORECASE
    }
    return text;
}

// One string: `length` bytes at the end of its guarded buffer, taken from
// text, with the count that the call passes.
struct Placed {
    const unsigned char *bytes;
    std::vector<unsigned char> readable;
    int count;
};

template <class Guarded>
Placed Place(Guarded &buffer, const std::vector<unsigned char> &text, size_t length, int count) {
    unsigned char *start = buffer.data() + buffer.size() - length;
    for (size_t i = 0; i < length; ++i) start[i] = text[i];
    return Placed{start, std::vector<unsigned char>(text.begin(), text.begin() + static_cast<ptrdiff_t>(length)),
                  count};
}

// How a string ends: by its count; at a NUL that is its last readable byte;
// or at that NUL with a count that reaches past it.
enum class End { kCount, kNul, kNulInsideCount };
struct Ends {
    End first, second;
};
constexpr Ends kEnds[] = {{End::kCount, End::kCount},
                          {End::kNul, End::kNul},
                          {End::kNulInsideCount, End::kNulInsideCount},
                          {End::kCount, End::kNul},
                          {End::kNulInsideCount, End::kCount}};

// text[0..length) as a string that ends as `end` says (a NUL replaces the
// last byte for the two NUL ends, which need a byte).
inline std::vector<unsigned char> Ending(std::vector<unsigned char> text, size_t length, End end) {
    if (end != End::kCount && length > 0) text[length - 1] = 0;
    return text;
}

inline int CountFor(size_t length, End end) {
    return end == End::kCount ? static_cast<int>(length) : end == End::kNul ? -1 : static_cast<int>(length) + 7;
}

// Every length 0 to kLongest for the first string, so that it starts at
// every place of a block, and for the second every length within 33 of it,
// so that the two lie at every distance; each string ending by count, at a
// NUL, or at a NUL inside its count, both flush against the guard. Then
// differences at every place of the first blocks.
// compare(flags, s1, count1, s2, count2) calls CompareStringA.
template <class Guarded, class Compare>
void CheckAgainstAGuardPage(Compare compare) {
    constexpr size_t kLongest = 300;
    Guarded buffer1(4096), buffer2(4096);
    const std::vector<unsigned char> text = ScanText(kLongest);
    int failures = 0;
    auto check = [&](uint32_t flags, const Placed &a, const Placed &b, const char *what, size_t at) {
        const int want = comparemodel::Model(flags, a.readable, a.count, b.readable, b.count);
        const int got = compare(flags, a.bytes, a.count, b.bytes, b.count);
        if (got != want && ++failures <= 10)
            ADD_FAILURE() << what << ": lengths " << a.readable.size() << " and " << b.readable.size() << ", counts "
                          << a.count << " and " << b.count << ", flags 0x" << std::hex << flags << std::dec
                          << ", place " << at << ": got " << got << ", want " << want;
    };
    for (size_t n1 = 0; n1 <= kLongest && failures < 10; ++n1) {
        for (size_t n2 = n1 < 33 ? 0 : n1 - 33; n2 <= n1 + 33 && n2 <= kLongest; ++n2) {
            for (const Ends &ends : kEnds) {
                if ((ends.first != End::kCount && n1 == 0) || (ends.second != End::kCount && n2 == 0)) continue;
                const Placed a = Place(buffer1, Ending(text, n1, ends.first), n1, CountFor(n1, ends.first));
                const Placed b = Place(buffer2, Ending(text, n2, ends.second), n2, CountFor(n2, ends.second));
                for (uint32_t flags : {uint32_t{0}, comparemodel::kStringSort}) check(flags, a, b, "equal", 0);
            }
        }
    }
    // A difference at every place of the first blocks: another letter, an
    // ignorable, a NUL, or the same letter in the other case.
    const unsigned char kOther[] = {'z', '-', 0};
    for (size_t n1 = 0; n1 <= kLongest && failures < 10; ++n1) {
        for (size_t extra : {size_t{0}, size_t{1}, size_t{13}, size_t{31}}) {
            const size_t n2 = n1 + extra > kLongest ? kLongest : n1 + extra;
            const size_t places = n1 < 100 ? n1 : 100;
            for (size_t at = 0; at < places; ++at) {
                std::vector<unsigned char> changed = text;
                changed[at] = at % 4 == 3 ? static_cast<unsigned char>(text[at] ^ 0x20) : kOther[at % 4];
                const Placed a = Place(buffer1, text, n1, static_cast<int>(n1));
                const Placed b = Place(buffer2, changed, n2, static_cast<int>(n2));
                for (uint32_t flags : kFlags) check(flags, a, b, "a difference", at);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Long strings in word and string sort whose equal stretches hold the places
// where a scan must stop or may pass: an ignorable before an equal letter (it
// may pass both), two in a row, one before a difference, runs of different
// lengths in the two strings, NULs, differences; a few at a time, at random
// places, in strings of random length, with random counts. compare(flags,
// s1, count1, s2, count2) calls CompareStringA with strings of exactly the
// bytes given (readable to their end, no further).
template <class Compare>
void CheckStretchesAgainstTheModel(Compare compare, uint32_t seed, int pairs) {
    std::mt19937 rng(seed);
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const unsigned char kMarks[] = {'-', '\'', 0, 'Q', 'q', '%', '/'};
    int failures = 0;
    for (int p = 0; p < pairs && failures < 10; ++p) {
        const size_t n = 65 + below(2000);
        std::vector<unsigned char> a(n);
        for (size_t i = 0; i < n; ++i) a[i] = static_cast<unsigned char>('a' + below(26));
        for (size_t m = below(n / 16); m > 0; --m) a[64 + below(n - 64)] = kMarks[below(2)];  // both strings
        std::vector<unsigned char> b = a;
        for (size_t e = 1 + below(3); e > 0; --e) {
            const size_t at = below(b.size() < n ? b.size() : n);
            switch (below(4)) {
                case 0: b[at] = kMarks[below(sizeof kMarks)]; break;                   // a byte changed
                case 1: b.insert(b.begin() + static_cast<ptrdiff_t>(at), '-'); break;  // a run made longer
                case 2: b.erase(b.begin() + static_cast<ptrdiff_t>(at)); break;        // a byte gone
                default: a[at] = kMarks[below(sizeof kMarks)]; break;
            }
        }
        if (below(2) == 0) b.resize(below(b.size() + 1));
        const int count1 = below(4) == 0 ? -1 : static_cast<int>(a.size());
        const int count2 = below(4) == 0 ? -1 : static_cast<int>(b.size());
        // A NUL-ended string needs a NUL: its last byte.
        if (count1 < 0) a.push_back(0);
        if (count2 < 0) b.push_back(0);
        for (uint32_t flags : kFlags) {
            const int want = comparemodel::Model(flags, a, count1, b, count2);
            const int got = compare(flags, a, count1, b, count2);
            if (got != want && ++failures <= 10)
                ADD_FAILURE() << "pair " << p << ": lengths " << a.size() << " and " << b.size() << ", counts "
                              << count1 << " and " << count2 << ", flags 0x" << std::hex << flags << std::dec
                              << ": got " << got << ", want " << want;
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace comparescan
