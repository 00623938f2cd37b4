// Collation: CompareStringA. One forward pass over both strings, weighing
// each byte through SortWeightTable (and UpperTable when case is ignored);
// nothing is copied or allocated, and no byte past a count or a NUL is read.
#include <stddef.h>
#include <stdint.h>

#include "data/char_tables.h"
#include "langfunc/langfunc.h"

using namespace morvalin;

namespace {

constexpr DWORD kNormIgnoreCase = 0x00000001;
constexpr DWORD kSortStringSort = 0x00001000;

constexpr int kLessThan = 1;
constexpr int kEqual = 2;
constexpr int kGreaterThan = 3;

// One string of the comparison: its bytes, the cursor, and where it ends.
// A negative count ends the string only at its NUL; no string reaches
// SIZE_MAX bytes before that.
struct Cursor {
    const unsigned char *s;
    size_t i;
    size_t end;
};

inline bool AtEnd(const Cursor &c) { return c.i == c.end; }
inline unsigned char Byte(const Cursor &c) { return c.s[c.i]; }

Cursor Start(LPCSTR lpString, int cchCount) {
    // A null string is taken as the empty one, whatever its count says.
    if (lpString == nullptr) cchCount = 0;
    return Cursor{reinterpret_cast<const unsigned char *>(lpString), 0,
                  cchCount < 0 ? SIZE_MAX : static_cast<size_t>(cchCount)};
}

template <bool kIgnoreCase>
inline int Weight(unsigned char b) {
    return kIgnoreCase ? SortWeightTable[UpperTable[b]] : SortWeightTable[b];
}

// Word sort passes over apostrophes and hyphen-minus signs; a cursor that
// reaches its end inside such a run stops the whole comparison.
inline void SkipIgnorables(Cursor &c, bool &stop) {
    while (Byte(c) == 0x27 || Byte(c) == 0x2D) {
        ++c.i;
        if (AtEnd(c)) {
            stop = true;
            return;
        }
    }
}

template <bool kIgnoreCase, bool kWordSort>
int Compare(Cursor c1, Cursor c2) {
    int first = 0;  // word sort: the difference before the ignorables were passed over
    int diff = 0;
    bool stop = false;
    while (!AtEnd(c1) && !AtEnd(c2)) {
        if (kWordSort) {
            if (first == 0) first = Weight<kIgnoreCase>(Byte(c1)) - Weight<kIgnoreCase>(Byte(c2));
            SkipIgnorables(c1, stop);
            SkipIgnorables(c2, stop);
            if (stop) break;
        }
        diff = Weight<kIgnoreCase>(Byte(c1)) - Weight<kIgnoreCase>(Byte(c2));
        if (diff != 0) break;
        // Equal weights: both bytes are NUL or neither is.
        if (Byte(c1) == 0) break;
        ++c1.i;
        ++c2.i;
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
