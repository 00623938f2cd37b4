// Letters and case: CharLowerA, CharUpperA, CharLowerBuffA, CharUpperBuffA,
// IsCharLowerA, IsCharUpperA, IsCharAlphaA. Each answer is one table read.
#include <stdint.h>

#include "data/char_tables.h"
#include "langfunc/langfunc.h"

using namespace morvalin;

namespace {

// A value below 256 is a character; anything else is the address of a
// writable NUL-terminated string, converted in place up to its NUL.
LPSTR MapCharOrString(LPSTR lpsz, const unsigned char *table) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(lpsz);
    if (value < 256) return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(table[value]));
    for (unsigned char *p = reinterpret_cast<unsigned char *>(lpsz); *p != 0; ++p) *p = table[*p];
    return lpsz;
}

// Each of the four bytes of w through the table, in its own place.
inline uint32_t MapWord(uint32_t w, const unsigned char *table) {
    return static_cast<uint32_t>(table[w & 0xFF]) | static_cast<uint32_t>(table[(w >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(table[(w >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(table[w >> 24]) << 24;
}

// The count bounds the work alone (NULs are converted too) and comes back as
// passed. A null buffer with a positive count converts nothing and reports 0.
DWORD MapBuffer(LPSTR lpsz, DWORD cchLength, const unsigned char *table) {
    const int32_t n = static_cast<int32_t>(cchLength);
    if (n <= 0) return cchLength;
    if (lpsz == nullptr) return 0;
    unsigned char *p = reinterpret_cast<unsigned char *>(lpsz);
    int32_t i = 0;
    // Eight bytes at a time, as two words: one load and one store per four
    // bytes instead of four of each. Every byte keeps its place in its word,
    // whatever the byte order.
    for (; n - i >= 8; i += 8) {
        uint32_t w0, w1;
        __builtin_memcpy(&w0, p + i, 4);
        __builtin_memcpy(&w1, p + i + 4, 4);
        w0 = MapWord(w0, table);
        w1 = MapWord(w1, table);
        __builtin_memcpy(p + i, &w0, 4);
        __builtin_memcpy(p + i + 4, &w1, 4);
    }
    for (; i < n; ++i) p[i] = table[p[i]];
    return cchLength;
}

// Only the low 8 bits of a CHAR argument count.
inline unsigned char LowByte(CHAR ch) { return static_cast<unsigned char>(ch); }

}  // namespace

extern "C" {

LPSTR WINAPI CharLowerA(LPSTR lpsz) { return MapCharOrString(lpsz, LowerTable); }

LPSTR WINAPI CharUpperA(LPSTR lpsz) { return MapCharOrString(lpsz, UpperTable); }

DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) { return MapBuffer(lpsz, cchLength, LowerTable); }

DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return MapBuffer(lpsz, cchLength, UpperTable); }

BOOL WINAPI IsCharAlphaA(CHAR ch) { return IsInAlphaSet(LowByte(ch)) ? -1 : 0; }

// Lower case: a letter that LowerTable leaves as it is; upper case likewise.
BOOL WINAPI IsCharLowerA(CHAR ch) { return LowerTable[LowByte(ch)] == LowByte(ch) ? IsCharAlphaA(ch) : 0; }

BOOL WINAPI IsCharUpperA(CHAR ch) { return UpperTable[LowByte(ch)] == LowByte(ch) ? IsCharAlphaA(ch) : 0; }

}  // extern "C"
