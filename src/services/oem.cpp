// ANSI <-> OEM: CharToOemA, OemToCharA, CharToOemBuffA, OemToCharBuffA.
// The directions differ only in the table, the string and counted forms only
// in how the loop ends. Byte i is read before byte i is written, so source
// and destination may be the same buffer.
#include <stdint.h>

#include "data/byte_runs.h"
#include "data/char_tables.h"
#include "kernels/byte_map.h"
#include "kernels/dispatch.h"
#include "services/services.h"

using namespace morvalin;

namespace {

// Up to the source's NUL, which is not written. A null pointer where a byte
// would be read or written translates nothing and reports failure.
BOOL TranslateString(LPCSTR lpszSrc, LPSTR lpszDst, const unsigned char *table) {
    if (lpszSrc == nullptr) return 0;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(lpszSrc);
    unsigned char *dst = reinterpret_cast<unsigned char *>(lpszDst);
    if (dst == nullptr && src[0] != 0) return 0;
    MapBytesToNul(src, dst, table);
    return -1;
}

// Exactly count bytes, NULs included; nothing for a count of 0 or less. The
// table regular enough for the SSE2 kernel of long buffers is AnsiToOemTable
// (kAnsiToOemRuns); OemToAnsiTable takes an AVX2 kernel of its own.
BOOL TranslateBuffer(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength, bool toOem) {
    const unsigned char *table = toOem ? AnsiToOemTable : OemToAnsiTable;
    const int32_t n = static_cast<int32_t>(cchDstLength);
    if (n <= 0) return -1;
    if (lpszSrc == nullptr || lpszDst == nullptr) return 0;
    const unsigned char *src = reinterpret_cast<const unsigned char *>(lpszSrc);
    unsigned char *dst = reinterpret_cast<unsigned char *>(lpszDst);
    if (toOem)
        MapRegularBytes<kAnsiToOemRuns>(src, dst, n, table);
    else
        MapOemBytes(src, dst, n, table);
    return -1;
}

}  // namespace

extern "C" {

BOOL WINAPI CharToOemA(LPCSTR lpszSrc, LPSTR lpszDst) { return TranslateString(lpszSrc, lpszDst, AnsiToOemTable); }

BOOL WINAPI OemToCharA(LPCSTR lpszSrc, LPSTR lpszDst) { return TranslateString(lpszSrc, lpszDst, OemToAnsiTable); }

BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return TranslateBuffer(lpszSrc, lpszDst, cchDstLength, true);
}

BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength) {
    return TranslateBuffer(lpszSrc, lpszDst, cchDstLength, false);
}

}  // extern "C"
