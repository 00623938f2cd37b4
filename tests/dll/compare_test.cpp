// CompareStringA of morvalin.dll, called as a host calls it. Wherever the
// strings are not string literals they lie against a no-access page, so a
// read past a count or a NUL faults instead of going unnoticed.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../common/compare_cases.h"
#include "dll_support.h"

using namespace comparetest;

namespace {

decltype(&::CompareStringA) Fn() {
    static const auto fn = MORVALIN(CompareStringA);
    return fn;
}

int Call(LCID locale, DWORD flags, const Text &a, const Text &b) {
    return Fn()(locale, flags, reinterpret_cast<LPCSTR>(a.bytes), a.count, reinterpret_cast<LPCSTR>(b.bytes), b.count);
}

// Two buffers, one per string, each ending at a no-access page.
dlltest::GuardedBytes &Guard(int which) {
    static dlltest::GuardedBytes first(64), second(64);
    return which == 0 ? first : second;
}

// The bytes that the comparison may read, copied so that they end where the
// no-access page begins. With nothing to read, the pointer is the page itself.
Text Place(int which, const Text &t) {
    dlltest::GuardedBytes &g = Guard(which);
    const size_t n = Readable(t);
    EXPECT_LE(n, g.size());
    unsigned char *at = g.end() - n;
    if (n) memcpy(at, t.bytes, n);
    return Text{at, n, t.count};
}

int CallGuarded(LCID locale, DWORD flags, const Text &a, const Text &b) {
    return Call(locale, flags, Place(0, a), Place(1, b));
}

}  // namespace

TEST(CompareStringA, IsExported) { ASSERT_NE(Fn(), nullptr); }

TEST(CompareStringA, Cases) {
    for (const Case &c : kCases) EXPECT_EQ(Call(0, c.flags, First(c), Second(c)), c.expected) << Describe(c);
}

TEST(CompareStringA, CasesIgnoreLocaleAndOtherFlags) { CheckCasesIgnoreLocaleAndOtherFlags(Call); }

// Every case once more with each string's readable bytes right before a
// no-access page: a count of 0 hands over a pointer into the page itself,
// a count stops exactly at it, and a NUL is the last byte before it.
TEST(CompareStringA, ReadsNothingPastCountOrNul) {
    for (const Case &c : kCases)
        for (DWORD flags : {DWORD{0}, kIgnoreCase, kStringSort, kStringSort | kIgnoreCase}) {
            const int plain = Call(0, flags, First(c), Second(c));
            EXPECT_EQ(CallGuarded(0, flags, First(c), Second(c)), plain) << Describe(c) << " as 0x" << flags;
            EXPECT_EQ(CallGuarded(0, flags, Second(c), First(c)), 4 - plain) << Describe(c) << " as 0x" << flags;
        }
}

TEST(CompareStringA, NullPointers) {
    auto cmp = Fn();
    // Not read with a count of 0.
    EXPECT_EQ(cmp(0, 0, nullptr, 0, nullptr, 0), kEqual);
    EXPECT_EQ(cmp(0, 0, nullptr, 0, "a", -1), kLess);
    EXPECT_EQ(cmp(0, kStringSort, "a", 1, nullptr, 0), kGreater);
    EXPECT_EQ(cmp(0, 0, nullptr, 0, "", -1), kEqual);
    // With any other count, the empty string.
    EXPECT_EQ(cmp(0, 0, nullptr, 5, "a", -1), kLess);
    EXPECT_EQ(cmp(0, 0, nullptr, -1, "", -1), kEqual);
    EXPECT_EQ(cmp(0, kIgnoreCase, "a", -1, nullptr, 3), kGreater);
    EXPECT_EQ(cmp(0, kStringSort, nullptr, -1, nullptr, 7), kEqual);
    EXPECT_EQ(cmp(0, 0, "-", 1, nullptr, -1), kGreater);
    EXPECT_EQ(cmp(0, 0, nullptr, 2, "-", -1), kLess);
}

namespace {

// The order of the weights, lowest first, as the collation is documented
// group by group. SortWeightTable must give byte order[i] the weight i.
std::vector<unsigned char> DocumentedOrder() {
    std::vector<unsigned char> order;
    auto range = [&](int from, int to) {
        for (int b = from; b <= to; ++b) order.push_back(static_cast<unsigned char>(b));
    };
    auto list = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) order.push_back(static_cast<unsigned char>(b));
    };
    range(0x00, 0x08);
    range(0x0E, 0x1F);
    list({0x7F, 0x98});
    list({0x27, 0x2D, 0xAD, 0x96, 0x97});
    list({0x20, 0xA0});
    range(0x09, 0x0D);
    range(0x21, 0x26);
    range(0x28, 0x2A);
    list({0x2C, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F, 0x40});
    range(0x5B, 0x60);
    range(0x7B, 0x7E);
    list({0xA6});
    list({0x91, 0x92, 0x82, 0x93, 0x94, 0x84, 0x8B, 0x9B});
    list({0x2B, 0x3C, 0x3D, 0x3E, 0xB1, 0xAB, 0xBB});
    list({0xA4, 0xA7, 0xA9, 0xAC, 0xAE, 0xB0, 0xB5, 0xB6, 0xB7, 0x86, 0x87, 0x95, 0x85, 0x89, 0x88});
    range(0x30, 0x39);
    for (int letter = 0; letter < 26; ++letter) {
        list({0x61 + letter, 0x41 + letter});
        if (letter == 'n' - 'a') list({0xB9});
        if (letter == 't' - 'a') list({0x99});
    }
    list({0xE0, 0xC0, 0xE1, 0xC1, 0xE2, 0xC2, 0xE3, 0xC3, 0xB4, 0xA5, 0x83, 0x81, 0xE4, 0xC4, 0x90, 0x80,
          0xE5, 0xC5, 0xB8, 0xA8, 0xBA, 0xAA, 0xE6, 0xC6, 0xE7, 0xC7, 0xBE, 0xBD, 0xE8, 0xC8, 0xB3, 0xB2,
          0xBF, 0xAF, 0xE9, 0xC9, 0xBC, 0xA3, 0xEA, 0xCA, 0x9D, 0x8D, 0xEB, 0xCB, 0x9A, 0x8A, 0xEC, 0xCC,
          0xED, 0xCD, 0x9C, 0x8C, 0xEE, 0xCE, 0xEF, 0xCF, 0xF0, 0xD0, 0xF1, 0xD1, 0xF2, 0xD2, 0x9E, 0x8E,
          0xF3, 0xD3, 0xA2, 0xA1, 0xF4, 0xD4, 0xF5, 0xD5, 0xF6, 0xD6, 0xF7, 0xD7, 0x9F, 0x8F, 0xF8, 0xD8,
          0xF9, 0xD9, 0xFA, 0xDA, 0xFB, 0xDB, 0xFC, 0xDC, 0xFD, 0xDD, 0xFE, 0xDE, 0xFF, 0xDF});
    return order;
}

}  // namespace

// The weights that the byte pairs below are checked against are themselves
// checked here, against the collation order written out group by group.
TEST(CompareStringA, WeightsFollowTheDocumentedOrder) {
    const std::vector<unsigned char> order = DocumentedOrder();
    ASSERT_EQ(order.size(), 256u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(morvalin::SortWeightTable[order[i]], i) << "byte 0x" << std::hex << int{order[i]};
}

// Every pair of one-byte strings, by count and NUL-terminated, in both sorts.
// By count the weights alone decide, also in word sort: an apostrophe or
// hyphen is passed over only into the end of its string, and the first
// difference is what is left. To the NUL, word sort passes over it to the NUL,
// which then weighs less than any other byte.
TEST(CompareStringA, EveryPairOfBytes) {
    auto cmp = Fn();
    auto order = [](int d) { return d < 0 ? kLess : d == 0 ? kEqual : kGreater; };
    int failures = 0;
    for (DWORD flags : {DWORD{0}, kIgnoreCase, kStringSort, kStringSort | kIgnoreCase}) {
        const bool ic = (flags & kIgnoreCase) != 0;
        const bool word = (flags & kStringSort) == 0;
        for (int x = 0; x < 256 && failures < 20; ++x)
            for (int y = 0; y < 256; ++y) {
                const unsigned char bx = static_cast<unsigned char>(x), by = static_cast<unsigned char>(y);
                const char a[2] = {static_cast<char>(x), 0}, b[2] = {static_cast<char>(y), 0};
                const int byWeight = order(Weight(bx, ic) - Weight(by, ic));
                int toNul = byWeight;
                if (word && IsIgnorable(bx) != IsIgnorable(by) && x != 0 && y != 0)
                    toNul = IsIgnorable(bx) ? kLess : kGreater;
                const int byCount = cmp(0, flags, a, 1, b, 1);
                const int byNul = cmp(0, flags, a, -1, b, -1);
                if (byCount != byWeight || byNul != toNul) {
                    ++failures;
                    ADD_FAILURE() << "0x" << std::hex << x << " against 0x" << y << ", flags 0x" << flags
                                  << ": by count " << byCount << " (expected " << byWeight << "), to the NUL " << byNul
                                  << " (expected " << toNul << ")";
                }
            }
    }
}

TEST(CompareStringA, RandomStringProperties) { CheckProperties(CallGuarded, 20251222u, 100000); }

TEST(CompareStringA, EveryPairInLongRuns) { CheckEveryPairInLongRuns(Call); }

TEST(CompareStringA, LongEqualStringsOfEveryShape) { CheckLongEqualStrings(Call); }
