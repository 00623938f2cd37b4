// Collation: CompareStringA. One forward pass over both strings, weighing
// each byte through SortWeightTable (and UpperTable when case is ignored);
// nothing is copied or allocated, and no byte past a count or a NUL is read
// but within an aligned block that holds a byte the comparison reaches (the
// block scan of long equal stretches, kernels/equal_stretch.h).
#include <stddef.h>
#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/dispatch.h"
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

// kCounted: either string may end at its count. Without it both end at
// their NUL only, and no cursor is ever at an end: the loops then test
// nothing but the bytes, which most callers' strings (a length of -1) take.
template <bool kCounted>
inline bool AtEnd(const Cursor &c) {
    return kCounted && c.p == c.end;
}
inline unsigned char Byte(const Cursor &c) { return *c.p; }

Cursor Start(LPCSTR lpString, int cchCount) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(lpString);
    // A null string is taken as the empty one, whatever its count says.
    if (s == nullptr) return Cursor{s, s};
    return Cursor{s, cchCount < 0 ? nullptr : s + cchCount};
}

template <bool kIgnoreCase>
inline int Weight(unsigned char b) {
    return kIgnoreCase ? CaseBlindSortWeights.weight[b] : SortWeightTable[b];
}

// Word sort passes over apostrophes and hyphen-minus signs; a cursor that
// reaches its end inside such a run stops the whole comparison.
inline bool IsIgnorable(unsigned char b) { return b == 0x27 || b == 0x2D; }

template <bool kCounted>
inline void SkipIgnorables(Cursor &c, bool &stop) {
    while (IsIgnorable(Byte(c))) {
        ++c.p;
        if (AtEnd<kCounted>(c)) {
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

// Places from i on, below bound, that hold the same byte in both strings,
// neither NUL nor ignorable: the place after the last of them, or bound.
// Byte j of a string is read only after bytes before it were found to be
// no NUL, so no byte past a NUL or an end is read.
inline size_t PassableTo(const unsigned char *p1, const unsigned char *p2, size_t i, size_t bound) {
    while (i != bound && Passable(p1[i], p2[i])) ++i;
    return i;
}

// A stretch of equal places that the byte loop has passed this far hands the
// call over to the block scans: a call asks the processor only then.
constexpr size_t kByteLoop = 64;

// The number of places, from both cursors on and short of both ends, that
// hold the same byte in both strings, neither NUL nor ignorable. An iteration
// of the comparison over such a place changes nothing but the cursors, so a
// run of them is passed in one tight loop; without kScans no further than
// kByteLoop, and tooLong then says whether it went that far and may go on.
// With them, the block scan of the processor's widest set (level) takes the
// run first (kernels/dispatch.h); it passes the same places and a few more
// that the comparison's own step passes alike (kernels/equal_stretch.h), and
// the byte loop goes on where it stops.
template <bool kWordSort, bool kScans, bool kCounted>
inline size_t EqualRun(const Cursor &c1, const Cursor &c2, bool &tooLong, SimdLevel level) {
    const unsigned char *p1 = c1.p;
    const unsigned char *p2 = c2.p;
    size_t n = 0;
    if (!kScans && (!kCounted || (c1.end == nullptr && c2.end == nullptr))) {
        // Four places a turn, each read once the one before it passed, and
        // the stretch's length tested once a turn: a test a place costs long
        // shared prefixes a tenth of their time.
        for (;;) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k, ++n)
                if (!Passable(p1[n], p2[n])) return n;
            if (n >= kByteLoop) {
                tooLong = true;
                return n;
            }
        }
    }
    // The room to the end that comes first, if there is one.
    size_t room = SIZE_MAX;
    if (c1.end != nullptr) room = static_cast<size_t>(c1.end - p1);
    if (c2.end != nullptr && static_cast<size_t>(c2.end - p2) < room) room = static_cast<size_t>(c2.end - p2);
    if (kScans) return PassableTo(p1, p2, EqualStretch(level, p1, p2, room, kWordSort), room);
    n = PassableTo(p1, p2, 0, room < kByteLoop ? room : kByteLoop);
    tooLong = n == kByteLoop && n != room;
    return n;
}

template <bool kIgnoreCase, bool kWordSort>
int CompareWithScans(Cursor c1, Cursor c2, int first);

// The comparison from c1 and c2 on, with word sort's first difference so
// far. Without kScans it keeps the loop free of calls, so that short strings
// keep every register for it: at a stretch of kByteLoop equal places it
// hands the comparison over to CompareWithScans, at the start of an
// iteration, where nothing but the cursors and the first difference stands.
template <bool kIgnoreCase, bool kWordSort, bool kScans, bool kCounted>
inline int Compare(Cursor c1, Cursor c2, int first, SimdLevel level) {
    int diff = 0;
    bool stop = false;
    while (!AtEnd<kCounted>(c1) && !AtEnd<kCounted>(c2)) {
        int w1 = Weight<kIgnoreCase>(Byte(c1));
        int w2 = Weight<kIgnoreCase>(Byte(c2));
        if (kWordSort) {
            if (first == 0) first = w1 - w2;
            // Passing over moves a cursor only from an ignorable byte; when
            // neither cursor is on one, the weights stay as they are.
            if (MayBeIgnorable(Byte(c1)) || MayBeIgnorable(Byte(c2))) {
                SkipIgnorables<kCounted>(c1, stop);
                SkipIgnorables<kCounted>(c2, stop);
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
        bool tooLong = false;
        const size_t run = EqualRun<kWordSort, kScans, kCounted>(c1, c2, tooLong, level);
        c1.p += run;
        c2.p += run;
        // The rest of a comparison this long takes the form with ends, which
        // serves NUL-terminated strings too: one copy of it is enough.
        if (!kScans && tooLong) return CompareWithScans<kIgnoreCase, kWordSort>(c1, c2, first);
    }
    if (diff == 0) diff = first;
    if (diff == 0) {
        // A string ended by its count orders before one that still has bytes;
        // a NUL at the other cursor counts as the end of that string.
        if (AtEnd<kCounted>(c1)) {
            if (!AtEnd<kCounted>(c2) && Byte(c2) != 0) diff = -1;
        } else if (AtEnd<kCounted>(c2) && Byte(c1) != 0) {
            diff = 1;
        }
    }
    return diff < 0 ? kLessThan : diff == 0 ? kEqual : kGreaterThan;
}

// The rest of a comparison that has come to a long stretch of equal places:
// the processor is asked once, here, and every stretch from here on takes
// the block scan.
template <bool kIgnoreCase, bool kWordSort>
__attribute__((noinline)) int CompareWithScans(Cursor c1, Cursor c2, int first) {
    return Compare<kIgnoreCase, kWordSort, true, true>(c1, c2, first, AskSimdLevelNow());
}

// The comparison with the flags' rules, of strings that either end at their
// NUL alone (kCounted false) or may end at a count.
template <bool kCounted>
int CompareStrings(DWORD dwCmpFlags, Cursor c1, Cursor c2) {
    const bool ignoreCase = (dwCmpFlags & kNormIgnoreCase) != 0;
    if ((dwCmpFlags & kSortStringSort) != 0)
        return ignoreCase ? Compare<true, false, false, kCounted>(c1, c2, 0, SimdLevel::kNone)
                          : Compare<false, false, false, kCounted>(c1, c2, 0, SimdLevel::kNone);
    return ignoreCase ? Compare<true, true, false, kCounted>(c1, c2, 0, SimdLevel::kNone)
                      : Compare<false, true, false, kCounted>(c1, c2, 0, SimdLevel::kNone);
}

}  // namespace

extern "C" int WINAPI CompareStringA(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                                     int cchCount2) {
    const Cursor c1 = Start(lpString1, cchCount1);
    const Cursor c2 = Start(lpString2, cchCount2);
    // Two strings that end at their NUL; a null one, empty whatever its
    // count, is one that ends at once.
    if (c1.end == nullptr && c2.end == nullptr && c1.p != nullptr && c2.p != nullptr)
        return CompareStrings<false>(dwCmpFlags, c1, c2);
    return CompareStrings<true>(dwCmpFlags, c1, c2);
}
