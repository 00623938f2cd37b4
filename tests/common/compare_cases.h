// CompareStringA cases and properties shared by the native unit test and the
// test of the real DLL. Each test supplies its own way of calling the function
// (a Compare callable); this header knows nothing of where the bytes live.
//
// The expected results of the case table are worked out by hand from the
// collation weights and the word-sort rules; the properties hold for any
// strings, so they are checked on many random ones.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/text_shapes.h"
#include "data/char_tables.h"
#include "windows_types.h"

namespace comparetest {

constexpr DWORD kIgnoreCase = 0x00000001;  // NORM_IGNORECASE
constexpr DWORD kStringSort = 0x00001000;  // SORT_STRINGSORT
constexpr int kLess = 1, kEqual = 2, kGreater = 3;

// A string as a caller hands it over: a buffer and a count. The buffer holds
// at least what a comparison may read (see Readable).
struct Text {
    const unsigned char *bytes;
    size_t size;
    int count;
};

inline Text MakeText(const char *s, size_t size, int count) {
    return Text{reinterpret_cast<const unsigned char *>(s), size, count};
}

inline Text MakeText(const std::vector<unsigned char> &buf, int count) { return Text{buf.data(), buf.size(), count}; }

// The bytes at the start of the buffer that a comparison may read: up to and
// including the first NUL, and none at or past a non-negative count.
inline size_t Readable(const Text &t) {
    size_t n = 0;
    while (n < t.size && (t.count < 0 || n < static_cast<size_t>(t.count))) {
        if (t.bytes[n++] == 0) break;
    }
    return n;
}

// The string's content: the bytes before its count or its first NUL.
inline std::vector<unsigned char> Content(const Text &t) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < t.size && (t.count < 0 || i < static_cast<size_t>(t.count)) && t.bytes[i] != 0; ++i)
        out.push_back(t.bytes[i]);
    return out;
}

inline std::string Describe(const Text &t) {
    std::ostringstream out;
    out << '[';
    const size_t n = Readable(t);
    for (size_t i = 0; i < n; ++i) {
        static const char kHex[] = "0123456789ABCDEF";
        if (i) out << ' ';
        out << kHex[t.bytes[i] >> 4] << kHex[t.bytes[i] & 15];
    }
    out << "] count " << t.count;
    return out.str();
}

inline int Weight(unsigned char b, bool ignoreCase) {
    return morvalin::SortWeightTable[ignoreCase ? morvalin::UpperTable[b] : b];
}

inline bool IsIgnorable(unsigned char b) { return b == 0x27 || b == 0x2D; }

// Lexicographic order of the weight sequences, a shorter sequence before any
// longer one that it begins.
inline int WeightOrder(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b, bool ignoreCase) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = Weight(a[i], ignoreCase) - Weight(b[i], ignoreCase);
        if (d != 0) return d < 0 ? kLess : kGreater;
    }
    return a.size() < b.size() ? kLess : a.size() > b.size() ? kGreater : kEqual;
}

inline std::vector<unsigned char> WithoutIgnorables(std::vector<unsigned char> v) {
    std::vector<unsigned char> out;
    for (unsigned char b : v)
        if (!IsIgnorable(b)) out.push_back(b);
    return out;
}

// Each run of ignorable bytes cut down to its first byte.
inline std::vector<unsigned char> RunsCut(std::vector<unsigned char> v) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < v.size(); ++i)
        if (!(i > 0 && IsIgnorable(v[i]) && IsIgnorable(v[i - 1]))) out.push_back(v[i]);
    return out;
}

// --- The case table ---------------------------------------------------------

struct Case {
    const char *s1;
    size_t size1;
    int count1;
    const char *s2;
    size_t size2;
    int count2;
    DWORD flags;
    int expected;
};

// A string literal (its terminating NUL included in the buffer) and a count.
#define COMPARE_TEXT(literal, count) literal, sizeof(literal), count

// Flags 0 is case-sensitive word sort.
// clang-format off
inline const Case kCases[] = {
    // Counts of 0: the string is empty, whatever its bytes.
    {COMPARE_TEXT("abc", 0), COMPARE_TEXT("xyz", 0), 0, kEqual},
    {COMPARE_TEXT("abc", 0), COMPARE_TEXT("abc", -1), 0, kLess},
    {COMPARE_TEXT("abc", 0), COMPARE_TEXT("", -1), 0, kEqual},
    {COMPARE_TEXT("abc", 0), COMPARE_TEXT("-", -1), 0, kLess},
    {COMPARE_TEXT("abc", 0), COMPARE_TEXT("-", -1), kStringSort, kLess},
    {COMPARE_TEXT("", -1), COMPARE_TEXT("", -1), 0, kEqual},
    {COMPARE_TEXT("", 1), COMPARE_TEXT("", 0), 0, kEqual},  // a NUL within the count ends the string

    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("abc", -1), 0, kEqual},
    {COMPARE_TEXT("ab", -1), COMPARE_TEXT("abc", -1), 0, kLess},
    {COMPARE_TEXT("ab", -1), COMPARE_TEXT("abc", -1), kStringSort, kLess},
    {COMPARE_TEXT("abd", -1), COMPARE_TEXT("abc", -1), kStringSort, kGreater},

    // Case: a small letter weighs one less than its capital.
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ABC", -1), 0, kLess},
    {COMPARE_TEXT("ABC", -1), COMPARE_TEXT("abc", -1), 0, kGreater},
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ABC", -1), kIgnoreCase, kEqual},
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ABC", -1), kStringSort, kLess},
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ABC", -1), kStringSort | kIgnoreCase, kEqual},
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ABD", -1), kIgnoreCase, kLess},
    {COMPARE_TEXT("aB", -1), COMPARE_TEXT("Ab", -1), 0, kLess},  // the first difference decides
    {COMPARE_TEXT("\xA8\xC6", -1), COMPARE_TEXT("\xB8\xE6", -1), 0, kGreater},  // Ё Ж against ё ж
    {COMPARE_TEXT("\xA8\xC6", -1), COMPARE_TEXT("\xB8\xE6", -1), kIgnoreCase, kEqual},
    {COMPARE_TEXT("\xB5", -1), COMPARE_TEXT("\xB5", -1), kIgnoreCase, kEqual},  // micro sign: its own capital
    {COMPARE_TEXT("\xB5", -1), COMPARE_TEXT("\xCC", -1), kIgnoreCase, kLess},   // not М
    {COMPARE_TEXT("\xBC", -1), COMPARE_TEXT("\xA3", -1), kIgnoreCase, kEqual},  // ј and Ј
    {COMPARE_TEXT("\xE5\xE6", -1), COMPARE_TEXT("\xB8", -1), 0, kLess},        // её before ё: е < ё
    {COMPARE_TEXT("\xFF", -1), COMPARE_TEXT("z", -1), 0, kGreater},            // Cyrillic after Latin
    {COMPARE_TEXT("\xB9", -1), COMPARE_TEXT("N", -1), 0, kGreater},            // numero sign after N
    {COMPARE_TEXT("\xB9", -1), COMPARE_TEXT("o", -1), 0, kLess},               // and before o

    // Counts and NULs.
    {COMPARE_TEXT("abc", 2), COMPARE_TEXT("abd", 2), 0, kEqual},
    {COMPARE_TEXT("abc", 2), COMPARE_TEXT("ab", -1), 0, kEqual},
    {COMPARE_TEXT("ab", -1), COMPARE_TEXT("abc", 2), 0, kEqual},
    {COMPARE_TEXT("ab", 5), COMPARE_TEXT("ab", -1), 0, kEqual},
    {COMPARE_TEXT("ab", 5), COMPARE_TEXT("ab", 3), kStringSort, kEqual},
    {COMPARE_TEXT("ab", 2), COMPARE_TEXT("abc", -1), 0, kLess},
    {COMPARE_TEXT("abc", -1), COMPARE_TEXT("ab", 2), 0, kGreater},
    {COMPARE_TEXT("ab", 2), COMPARE_TEXT("abc", -1), kStringSort, kLess},
    {COMPARE_TEXT("abc", 3), COMPARE_TEXT("ab", 2), kStringSort, kGreater},
    {COMPARE_TEXT("a\0b", 3), COMPARE_TEXT("a\0c", 3), 0, kEqual},
    {COMPARE_TEXT("a\0b", 3), COMPARE_TEXT("a\0c", 3), kStringSort, kEqual},
    {COMPARE_TEXT("a\0b", 3), COMPARE_TEXT("a", 1), kStringSort, kEqual},
    {COMPARE_TEXT("a", 1), COMPARE_TEXT("a\0b", 3), 0, kEqual},
    {COMPARE_TEXT("a\0b", 3), COMPARE_TEXT("ab", 2), kStringSort, kLess},
    {COMPARE_TEXT("a\0-", 3), COMPARE_TEXT("a\0x", 3), 0, kEqual},
    {COMPARE_TEXT("a", -5), COMPARE_TEXT("b", -5), 0, kLess},
    {COMPARE_TEXT("b", -5), COMPARE_TEXT("a", -1), kStringSort, kGreater},
    {COMPARE_TEXT("ab", INT32_MIN), COMPARE_TEXT("ab", -1), 0, kEqual},

    // Word sort: apostrophes and hyphens are passed over and break ties.
    {COMPARE_TEXT("a-c", -1), COMPARE_TEXT("ab", -1), 0, kGreater},
    {COMPARE_TEXT("a-c", -1), COMPARE_TEXT("ab", -1), kStringSort, kLess},
    {COMPARE_TEXT("-b", -1), COMPARE_TEXT("a", -1), 0, kGreater},
    {COMPARE_TEXT("-b", -1), COMPARE_TEXT("a", -1), kStringSort, kLess},
    {COMPARE_TEXT("a--b", -1), COMPARE_TEXT("a-b", -1), 0, kEqual},
    {COMPARE_TEXT("a--b", -1), COMPARE_TEXT("a-b", -1), kStringSort, kLess},
    {COMPARE_TEXT("a-b", -1), COMPARE_TEXT("ab", -1), 0, kLess},
    {COMPARE_TEXT("ab", -1), COMPARE_TEXT("a-b", -1), 0, kGreater},
    {COMPARE_TEXT("a-b", -1), COMPARE_TEXT("a'b", -1), 0, kGreater},
    {COMPARE_TEXT("a-'b", -1), COMPARE_TEXT("a'-b", -1), 0, kGreater},
    {COMPARE_TEXT("a'--b", -1), COMPARE_TEXT("a-b", -1), 0, kLess},  // a longer run, a lighter first byte
    {COMPARE_TEXT("co-op", -1), COMPARE_TEXT("coop", -1), 0, kLess},
    {COMPARE_TEXT("co-op", -1), COMPARE_TEXT("coop", -1), kStringSort, kLess},
    {COMPARE_TEXT("O'Neil", -1), COMPARE_TEXT("oneil", -1), kIgnoreCase, kLess},
    {COMPARE_TEXT("-a", -1), COMPARE_TEXT("a", -1), 0, kLess},
    {COMPARE_TEXT("a-", -1), COMPARE_TEXT("a", -1), 0, kGreater},
    {COMPARE_TEXT("-", -1), COMPARE_TEXT("", -1), 0, kGreater},
    {COMPARE_TEXT("'", -1), COMPARE_TEXT("-", -1), 0, kLess},
    {COMPARE_TEXT("a-B", -1), COMPARE_TEXT("Ab", -1), kIgnoreCase, kLess},  // the tie-break outlasts case
    {COMPARE_TEXT("a-x", -1), COMPARE_TEXT("Ab", -1), kIgnoreCase, kGreater},
    {COMPARE_TEXT("a\xAD" "c", -1), COMPARE_TEXT("ab", -1), 0, kLess},  // the soft hyphen is weighed
    {COMPARE_TEXT("a\x96" "c", -1), COMPARE_TEXT("ab", -1), 0, kLess},  // so is the en dash

    // Word sort with counts: a cursor that runs out inside a run stops the
    // comparison, and a run still ahead when the other string has ended by
    // its count is not passed over.
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("a", 1), 0, kGreater},
    {COMPARE_TEXT("a", 1), COMPARE_TEXT("a-", 2), 0, kLess},
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("a--", 3), 0, kEqual},
    {COMPARE_TEXT("-", 1), COMPARE_TEXT("-", 1), 0, kEqual},
    {COMPARE_TEXT("-", 1), COMPARE_TEXT("", -1), 0, kGreater},
    {COMPARE_TEXT("--", 2), COMPARE_TEXT("x", 0), 0, kGreater},
    {COMPARE_TEXT("x", 0), COMPARE_TEXT("--", 2), 0, kLess},
    {COMPARE_TEXT("--", 2), COMPARE_TEXT("x", 1), 0, kLess},
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("ab", 2), 0, kLess},
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("a-", -1), 0, kEqual},
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("a-b", 3), 0, kLess},
    {COMPARE_TEXT("a-bc", 4), COMPARE_TEXT("ab", 2), 0, kLess},      // the first difference before the ends
    {COMPARE_TEXT("a-bc", -1), COMPARE_TEXT("ab", -1), 0, kGreater},  // c against the NUL
    {COMPARE_TEXT("ab", 2), COMPARE_TEXT("a-bc", 4), 0, kGreater},
    {COMPARE_TEXT("a'", 2), COMPARE_TEXT("a-", 2), 0, kLess},  // both stop inside their runs
    {COMPARE_TEXT("--", 2), COMPARE_TEXT("'", 1), 0, kGreater},
    {COMPARE_TEXT("-", 1), COMPARE_TEXT("-x", 2), 0, kLess},  // stopped, and x is still ahead
    {COMPARE_TEXT("-x", 2), COMPARE_TEXT("-", 1), 0, kGreater},
    {COMPARE_TEXT("-", 1), COMPARE_TEXT("x", 0), 0, kGreater},
    {COMPARE_TEXT("a", 1), COMPARE_TEXT("a-", -1), 0, kLess},
    {COMPARE_TEXT("a-", -1), COMPARE_TEXT("a", 1), 0, kGreater},
    {COMPARE_TEXT("a-\0", 3), COMPARE_TEXT("a", 1), 0, kGreater},
    {COMPARE_TEXT("-", -1), COMPARE_TEXT("'", 1), 0, kGreater},
    {COMPARE_TEXT("-", 1), COMPARE_TEXT("", 1), 0, kGreater},  // against a lone NUL
    {COMPARE_TEXT("ab-", 3), COMPARE_TEXT("ab", -1), 0, kGreater},
    {COMPARE_TEXT("-a", 2), COMPARE_TEXT("a", 1), 0, kLess},
    {COMPARE_TEXT("a-b", 2), COMPARE_TEXT("ab", 1), 0, kGreater},
    {COMPARE_TEXT("A-", 2), COMPARE_TEXT("a", 1), kIgnoreCase, kGreater},
    {COMPARE_TEXT("a-", 2), COMPARE_TEXT("a", 1), kStringSort, kGreater},
    {COMPARE_TEXT("a-bc", 4), COMPARE_TEXT("ab", 2), kStringSort, kLess},
};
// clang-format on

#undef COMPARE_TEXT

inline Text First(const Case &c) { return MakeText(c.s1, c.size1, c.count1); }
inline Text Second(const Case &c) { return MakeText(c.s2, c.size2, c.count2); }

inline std::string Describe(const Case &c) {
    std::ostringstream out;
    out << Describe(First(c)) << " against " << Describe(Second(c)) << ", flags 0x" << std::hex << c.flags;
    return out.str();
}

// Locales and flag bits that must make no difference.
inline const LCID kLocales[] = {0, 0x0409, 0x0425, 0xFFFFFFFF};
inline const DWORD kIgnoredFlags[] = {0, 0x2, 0x4, 0x10, 0x10000000, 0xFFFFFFFF & ~(kIgnoreCase | kStringSort)};

// Every case under each of those locales and with each of those flag bits.
template <class Compare>
void CheckCasesIgnoreLocaleAndOtherFlags(Compare compare) {
    for (const Case &c : kCases)
        for (LCID locale : kLocales)
            for (DWORD noise : kIgnoredFlags)
                EXPECT_EQ(compare(locale, c.flags | noise, First(c), Second(c)), c.expected)
                    << Describe(c) << ", locale 0x" << std::hex << locale << ", more flags 0x" << noise;
}

// --- Random strings ---------------------------------------------------------

// Short strings full of what makes the comparison branch: apostrophes,
// hyphens, NULs, letters of both cases in both alphabets.
class TextSource {
   public:
    explicit TextSource(uint32_t seed) : rng_(seed) {}

    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    unsigned char Byte() {
        static const unsigned char kCommon[] = {0x27, 0x27, 0x2D, 0x2D, 0x2D, 0x00, 'a',  'A',  'b',  'B',
                                                'c',  0xE0, 0xC0, 0xB8, 0xA8, 0xE5, 0xB5, 0xAD, 0x20, 'z'};
        if (Below(8) == 0) return static_cast<unsigned char>(Below(256));
        return kCommon[Below(sizeof kCommon)];
    }

    // A buffer of up to 7 bytes and a terminating NUL.
    std::vector<unsigned char> Buffer() {
        std::vector<unsigned char> buf(Below(8));
        for (auto &b : buf) b = Byte();
        buf.push_back(0);
        return buf;
    }

    // Often the other string starts as a copy of the first, with a few edits.
    std::vector<unsigned char> Near(const std::vector<unsigned char> &from) {
        if (Below(3) == 0) return Buffer();
        std::vector<unsigned char> buf(from.begin(), from.end() - 1);
        for (uint32_t edits = Below(3); edits > 0; --edits) {
            const size_t at = Below(static_cast<uint32_t>(buf.size() + 1));
            switch (Below(4)) {
                case 0: buf.insert(buf.begin() + static_cast<ptrdiff_t>(at), Below(2) ? 0x27 : 0x2D); break;
                case 1:
                    if (at < buf.size()) buf[at] = Byte();
                    break;
                case 2:
                    if (at < buf.size()) buf[at] = morvalin::UpperTable[buf[at]];
                    break;
                default:
                    if (at < buf.size()) buf.erase(buf.begin() + static_cast<ptrdiff_t>(at));
                    break;
            }
        }
        buf.push_back(0);
        return buf;
    }

    // -1, another negative count now and then, or 0 up to the whole buffer.
    int Count(const std::vector<unsigned char> &buf) {
        const uint32_t pick = Below(20);
        if (pick < 7) return -1;
        if (pick == 7) return Below(2) ? -5 : INT32_MIN;
        return static_cast<int>(Below(static_cast<uint32_t>(buf.size() + 1)));
    }

   private:
    std::mt19937 rng_;
};

inline std::vector<unsigned char> Upper(const std::vector<unsigned char> &buf) {
    std::vector<unsigned char> out(buf);
    for (auto &b : out) b = morvalin::UpperTable[b];
    return out;
}

// A second ignorable byte inserted right behind one in the content (the run's
// first byte stays as it was), the count grown to keep the same end.
inline bool LengthenRun(TextSource &source, const std::vector<unsigned char> &buf, int count,
                        std::vector<unsigned char> &out, int &outCount) {
    const std::vector<unsigned char> content = Content(MakeText(buf, count));
    std::vector<size_t> at;
    for (size_t i = 0; i < content.size(); ++i)
        if (IsIgnorable(content[i])) at.push_back(i);
    if (at.empty()) return false;
    const size_t p = at[source.Below(static_cast<uint32_t>(at.size()))];
    out = buf;
    out.insert(out.begin() + static_cast<ptrdiff_t>(p + 1), source.Below(2) ? 0x27 : 0x2D);
    outCount = count < 0 ? count : count + 1;
    return true;
}

// Compare(LCID, DWORD flags, const Text &, const Text &) -> int calls
// CompareStringA on the two strings.
template <class Compare>
void CheckProperties(Compare compare, uint32_t seed, int pairs) {
    TextSource source(seed);
    int failures = 0;
    auto check = [&](bool ok, const char *what, const Text &a, const Text &b, DWORD flags, int got, int want) {
        if (ok) return;
        ++failures;
        ADD_FAILURE() << what << ": " << Describe(a) << " against " << Describe(b) << ", flags 0x" << std::hex << flags
                      << std::dec << ": got " << got << ", expected " << want;
    };

    for (int n = 0; n < pairs && failures < 20; ++n) {
        const std::vector<unsigned char> buf1 = source.Buffer();
        const std::vector<unsigned char> buf2 = source.Near(buf1);
        const int count1 = source.Count(buf1), count2 = source.Count(buf2);
        const Text a = MakeText(buf1, count1), b = MakeText(buf2, count2);
        const std::vector<unsigned char> up1 = Upper(buf1), up2 = Upper(buf2);
        const Text ua = MakeText(up1, count1), ub = MakeText(up2, count2);
        const std::vector<unsigned char> c1 = Content(a), c2 = Content(b);

        for (DWORD sort : {DWORD{0}, kStringSort}) {
            for (DWORD ic : {DWORD{0}, kIgnoreCase}) {
                const DWORD flags = sort | ic;
                const int r = compare(0, flags, a, b);
                check(r >= kLess && r <= kGreater, "result out of range", a, b, flags, r, kEqual);
                const int swapped = compare(0, flags, b, a);
                check(swapped == 4 - r, "not antisymmetric", b, a, flags, swapped, 4 - r);
                const int self = compare(0, flags, a, a);
                check(self == kEqual, "a string unlike itself", a, a, flags, self, kEqual);

                const LCID locale = source.Below(2) ? 0xFFFFFFFF : source.Below(0x10000);
                const DWORD noise = static_cast<DWORD>(source.Below(0xFFFFFFFF)) & ~(kIgnoreCase | kStringSort);
                const int noisy = compare(locale, flags | noise, a, b);
                check(noisy == r, "locale or other flags changed the result", a, b, flags | noise, noisy, r);

                if (ic) {
                    const int upper = compare(0, sort, ua, ub);
                    check(r == upper, "ignoring case differs from comparing capitals", a, b, flags, r, upper);
                }
                if (sort == kStringSort) {
                    const int want = WeightOrder(c1, c2, ic != 0);
                    check(r == want, "string sort against the weight order", a, b, flags, r, want);
                }
            }
        }

        // Word sort, case-sensitive; the property above carries these over to
        // ignoring case.
        const int word = compare(0, 0, a, b);
        const std::vector<unsigned char> s1 = WithoutIgnorables(c1), s2 = WithoutIgnorables(c2);
        if (s1.size() == c1.size() && s2.size() == c2.size()) {
            const int strsort = compare(0, kStringSort, a, b);
            check(word == strsort, "word sort with nothing to pass over differs from string sort", a, b, 0, word,
                  strsort);
        }
        size_t k = 0;
        while (k < s1.size() && k < s2.size() && s1[k] == s2[k]) ++k;
        if (k < s1.size() && k < s2.size()) {
            // The first difference of the letters that word sort weighs decides.
            const int want = WeightOrder({s1[k]}, {s2[k]}, false);
            check(word == want, "word sort against the first weighed difference", a, b, 0, word, want);
        } else if (count1 < 0 && count2 < 0 && s1.size() != s2.size()) {
            const int want = s1.size() < s2.size() ? kLess : kGreater;
            check(word == want, "word sort: the shorter of two NUL-terminated strings first", a, b, 0, word, want);
        } else if (count1 < 0 && count2 < 0) {
            // The same letters: the tie is broken as string sort breaks it
            // once every run is cut to its first byte.
            const int want = WeightOrder(RunsCut(c1), RunsCut(c2), false);
            check(word == want, "word sort: the tie-break of two NUL-terminated strings", a, b, 0, word, want);
        }
        std::vector<unsigned char> longer;
        int longerCount = 0;
        if (LengthenRun(source, buf1, count1, longer, longerCount)) {
            const Text la = MakeText(longer, longerCount);
            const int got = compare(0, 0, la, b);
            check(got == word, "a longer run changed word sort", la, b, 0, got, word);
        }
        if (LengthenRun(source, buf2, count2, longer, longerCount)) {
            const Text lb = MakeText(longer, longerCount);
            const int got = compare(0, 0, a, lb);
            check(got == word, "a longer run changed word sort", a, lb, 0, got, word);
        }
    }
}

// --- Long runs ----------------------------------------------------------------

// Every pair of bytes in long counted strings that agree everywhere else
// (passable filler before, at two places, and a long filler tail): the answer
// must be that of the same pair in short strings, with one filler byte before
// and a few after. A run of passable places that both strings share changes
// nothing but where the cursors are, so the two answers are the same.
template <class Compare>
void CheckEveryPairInLongRuns(Compare compare) {
    constexpr size_t kTail = 260;
    int failures = 0;
    for (size_t at : {size_t{1}, size_t{17}}) {
        std::vector<unsigned char> long1(at + 1 + kTail, 'a'), long2(at + 1 + kTail, 'a');
        std::vector<unsigned char> short1(1 + 1 + 4, 'a'), short2(1 + 1 + 4, 'a');
        for (int x = 0; x < 256 && failures < 10; ++x) {
            for (int y = 0; y < 256; ++y) {
                long1[at] = short1[1] = static_cast<unsigned char>(x);
                long2[at] = short2[1] = static_cast<unsigned char>(y);
                for (DWORD flags : {DWORD{0}, kIgnoreCase, kStringSort, kStringSort | kIgnoreCase}) {
                    const int want = compare(0, flags, MakeText(short1, static_cast<int>(short1.size())),
                                             MakeText(short2, static_cast<int>(short2.size())));
                    const int got = compare(0, flags, MakeText(long1, static_cast<int>(long1.size())),
                                            MakeText(long2, static_cast<int>(long2.size())));
                    if (got != want && ++failures <= 10)
                        ADD_FAILURE() << "bytes " << x << " and " << y << " at place " << at << ", flags 0x" << std::hex
                                      << flags << std::dec << ": got " << got << ", want " << want;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Long texts of every byte shape: running text in four languages and random
// bytes without NUL.
inline std::vector<std::vector<unsigned char>> LongTextsOfEveryShape() {
    std::vector<std::vector<unsigned char>> texts;
    for (shapes::Language l : {shapes::Language::kEnglish, shapes::Language::kEstonian, shapes::Language::kLatvian,
                               shapes::Language::kRussian}) {
        const std::string bytes = shapes::RunningText(l, 65536 + 5, 3).bytes;
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    const std::string random = shapes::RandomBytes(65536 + 5, 3, false);
    texts.emplace_back(random.begin(), random.end());
    return texts;
}

// Equal long strings of every byte shape are equal, whatever the counts say
// of their ends; a last byte that differs decides, once the whole run is
// passed; a string that ends first orders first.
template <class Compare>
void CheckLongEqualStrings(Compare compare) {
    for (const std::vector<unsigned char> &text : LongTextsOfEveryShape()) {
        for (size_t n : {size_t{256}, size_t{257}, size_t{271}, size_t{4099}, text.size()}) {
            if (n > text.size()) continue;
            std::vector<unsigned char> a(text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
            for (auto &b : a)
                if (b == 0 || IsIgnorable(b)) b = 'e';  // no NUL or ignorable to end or shift the run
            std::vector<unsigned char> b = a;
            const int count = static_cast<int>(n);
            for (DWORD flags : {DWORD{0}, kIgnoreCase, kStringSort, kStringSort | kIgnoreCase}) {
                SCOPED_TRACE(testing::Message() << n << " bytes, flags 0x" << std::hex << flags);
                EXPECT_EQ(compare(0, flags, MakeText(a, count), MakeText(b, count)), kEqual);
                EXPECT_EQ(compare(0, flags, MakeText(a, count - 1), MakeText(b, count)), kLess);
                EXPECT_EQ(compare(0, flags, MakeText(a, count), MakeText(b, count - 1)), kGreater);
                a[n - 2] = b[n - 2] = 'x';
                a[n - 1] = 'a';
                b[n - 1] = 'b';
                EXPECT_EQ(compare(0, flags, MakeText(a, count), MakeText(b, count)), kLess);
                EXPECT_EQ(compare(0, flags, MakeText(b, count), MakeText(a, count)), kGreater);
                b[n - 1] = 'a';
            }
        }
    }
}

}  // namespace comparetest
