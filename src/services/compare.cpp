// Collation: CompareStringA. One forward pass over both strings, weighing
// each byte through SortWeightTable (and UpperTable when case is ignored);
// nothing is copied or allocated, and no byte past a count or a NUL is read.
#include <stddef.h>
#include <stdint.h>

#include "data/char_tables.h"
#include "services/services.h"

using namespace morvalin;

namespace {

constexpr DWORD kNormIgnoreCase = 0x00000001;
constexpr DWORD kSortStringSort = 0x00001000;

constexpr int kLessThan = 1;
constexpr int kEqual = 2;
constexpr int kGreaterThan = 3;

// One string of the comparison: the cursor, and where the string ends. A
// negative count ends the string only at its NUL, and its end is null, which
// a cursor into the string never equals. Two pointers a string, rather than a
// base, an index and a count, leave 32-bit x86 registers for the loop.
struct Cursor {
    const unsigned char *p;
    const unsigned char *end;
};

inline bool AtEnd(const Cursor &c) { return c.p == c.end; }
inline unsigned char Byte(const Cursor &c) { return *c.p; }

Cursor Start(LPCSTR lpString, int cchCount) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(lpString);
    // A null string is taken as the empty one, whatever its count says.
    if (s == nullptr) return Cursor{s, s};
    return Cursor{s, cchCount < 0 ? nullptr : s + cchCount};
}

template <bool kIgnoreCase>
inline int Weight(unsigned char b) {
    return kIgnoreCase ? SortWeightTable[UpperTable[b]] : SortWeightTable[b];
}

// Word sort passes over apostrophes and hyphen-minus signs; a cursor that
// reaches its end inside such a run stops the whole comparison.
inline bool IsIgnorable(unsigned char b) { return b == 0x27 || b == 0x2D; }

inline void SkipIgnorables(Cursor &c, bool &stop) {
    while (IsIgnorable(Byte(c))) {
        ++c.p;
        if (AtEnd(c)) {
            stop = true;
            return;
        }
    }
}

// A one-operation test that is true for both ignorables: b | 0x0A is 0x2F for
// 0x27 and 0x2D, and also for 0x25 and 0x2F, which merely take the full step.
inline bool MayBeIgnorable(unsigned char b) { return (b | 0x0A) == 0x2F; }

// Whether a place holding b1 and b2 is one that EqualRun passes.
inline bool Passable(unsigned char b1, unsigned char b2) { return b1 == b2 && b1 != 0 && !MayBeIgnorable(b1); }

// The number of places, from both cursors on and short of both ends, that
// hold the same byte in both strings, neither NUL nor ignorable. An iteration
// of the comparison over such a place changes nothing but the cursors, so a
// run of them is passed in one tight loop. Byte j of a string is read only
// after bytes 0 to j-1 were found to be no NUL, so no byte past a NUL or an
// end is read.
inline size_t EqualRun(const Cursor &c1, const Cursor &c2) {
    const unsigned char *p1 = c1.p;
    const unsigned char *p2 = c2.p;
    // The loop is bounded by the end that comes first, if there is one.
    if (c1.end == nullptr && c2.end == nullptr) {
        while (Passable(*p1, *p2)) ++p1, ++p2;
    } else if (c2.end == nullptr || (c1.end != nullptr && c1.end - c1.p <= c2.end - c2.p)) {
        while (p1 != c1.end && Passable(*p1, *p2)) ++p1, ++p2;
    } else {
        while (p2 != c2.end && Passable(*p1, *p2)) ++p1, ++p2;
    }
    return static_cast<size_t>(p1 - c1.p);
}

template <bool kIgnoreCase, bool kWordSort>
int Compare(Cursor c1, Cursor c2) {
    int first = 0;  // word sort: the difference before the ignorables were passed over
    int diff = 0;
    bool stop = false;
    while (!AtEnd(c1) && !AtEnd(c2)) {
        int w1 = Weight<kIgnoreCase>(Byte(c1));
        int w2 = Weight<kIgnoreCase>(Byte(c2));
        if (kWordSort) {
            if (first == 0) first = w1 - w2;
            // Passing over moves a cursor only from an ignorable byte; when
            // neither cursor is on one, the weights stay as they are.
            if (MayBeIgnorable(Byte(c1)) || MayBeIgnorable(Byte(c2))) {
                SkipIgnorables(c1, stop);
                SkipIgnorables(c2, stop);
                if (stop) break;
                w1 = Weight<kIgnoreCase>(Byte(c1));
                w2 = Weight<kIgnoreCase>(Byte(c2));
            }
        }
        diff = w1 - w2;
        if (diff != 0) break;
        // Equal weights: both bytes are NUL or neither is, by
        // kSortWeightsArePermutation and, ignoring case, kOnlyNulUppercasesToNul
        // (data/char_tables.cpp).
        if (Byte(c1) == 0) break;
        ++c1.p;
        ++c2.p;
        const size_t run = EqualRun(c1, c2);
        c1.p += run;
        c2.p += run;
    }
    if (diff == 0) diff = first;
    if (diff == 0) {
        // A string ended by its count orders before one that still has bytes;
        // a NUL at the other cursor counts as the end of that string.
        if (AtEnd(c1)) {
            if (!AtEnd(c2) && Byte(c2) != 0) diff = -1;
        } else if (AtEnd(c2) && Byte(c1) != 0) {
            diff = 1;
        }
    }
    return diff < 0 ? kLessThan : diff == 0 ? kEqual : kGreaterThan;
}

}  // namespace

extern "C" int WINAPI CompareStringA(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                                     int cchCount2) {
    const Cursor c1 = Start(lpString1, cchCount1);
    const Cursor c2 = Start(lpString2, cchCount2);
    const bool ignoreCase = (dwCmpFlags & kNormIgnoreCase) != 0;
    if ((dwCmpFlags & kSortStringSort) != 0)
        return ignoreCase ? Compare<true, false>(c1, c2) : Compare<false, false>(c1, c2);
    return ignoreCase ? Compare<true, true>(c1, c2) : Compare<false, true>(c1, c2);
}
