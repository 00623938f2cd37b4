// ANSI <-> OEM: CharToOemA, OemToCharA, CharToOemBuffA, OemToCharBuffA.
// The directions differ only in the table, the string and counted forms only
// in how the loop ends. Byte i is read before byte i is written, so source
// and destination may be the same buffer.
#include <stdint.h>

#include "data/char_tables.h"
#include "langfunc/langfunc.h"

using namespace morvalin;

namespace {

// Up to the source's NUL, which is not written. A null pointer where a byte
// would be read or written translates nothing and reports failure.
BOOL TranslateString(LPCSTR lpszSrc, LPSTR lpszDst, const unsigned char *table) {
    if (lpszSrc == nullptr) return 0;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(lpszSrc);
    unsigned char *dst = reinterpret_cast<unsigned char *>(lpszDst);
    if (dst == nullptr && src[0] != 0) return 0;
    for (uint32_t i = 0; src[i] != 0; ++i) dst[i] = table[src[i]];
    return -1;
}

// Each of the four bytes of w through the table, in its own place.
inline uint32_t MapWord(uint32_t w, const unsigned char *table) {
    return static_cast<uint32_t>(table[w & 0xFF]) | static_cast<uint32_t>(table[(w >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(table[(w >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(table[w >> 24]) << 24;
}

// Exactly count bytes, NULs included; nothing for a count of 0 or less.
BOOL TranslateBuffer(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength, const unsigned char *table) {
    const int32_t n = static_cast<int32_t>(cchDstLength);
    if (n <= 0) return -1;
    if (lpszSrc == nullptr || lpszDst == nullptr) return 0;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(lpszSrc);
    unsigned char *dst = reinterpret_cast<unsigned char *>(lpszDst);
    int32_t i = 0;
    // Eight bytes at a time, as two words, both read before either is
    // written (so in place works as byte by byte). Every byte keeps its place
    // in its word, whatever the byte order.
    for (; n - i >= 8; i += 8) {
        uint32_t w0, w1;
        __builtin_memcpy(&w0, src + i, 4);
        __builtin_memcpy(&w1, src + i + 4, 4);
        w0 = MapWord(w0, table);
        w1 = MapWord(w1, table);
        __builtin_memcpy(dst + i, &w0, 4);
        __builtin_memcpy(dst + i + 4, &w1, 4);
    }
    for (; i < n; ++i) dst[i] = table[src[i]];
    return -1;
}

}  // namespace

extern "C" {

BOOL WINAPI CharToOemA(LPCSTR lpszSrc, LPSTR lpszDst) { return TranslateString(lpszSrc, lpszDst, AnsiToOemTable); }

BOOL WINAPI OemToCharA(LPCSTR lpszSrc, LPSTR lpszDst) { return TranslateString(lpszSrc, lpszDst, OemToAnsiTable); }

BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return TranslateBuffer(lpszSrc, lpszDst, cchDstLength, AnsiToOemTable);
}

BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return TranslateBuffer(lpszSrc, lpszDst, cchDstLength, OemToAnsiTable);
}

}  // extern "C"
