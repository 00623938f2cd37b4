// Letters and case: CharLowerA, CharUpperA, CharLowerBuffA, CharUpperBuffA,
// IsCharLowerA, IsCharUpperA, IsCharAlphaA. Each answer is one table read.
#include <stdint.h>

#include "data/byte_runs.h"
#include "data/char_tables.h"
#include "kernels/byte_map.h"
#include "kernels/dispatch.h"
#include "kernels/string_in_place.h"
#include "services/services.h"

using namespace morvalin;

namespace {

// A value below 256 is a character; anything else is the address of a
// NUL-terminated string, converted in place up to its NUL. A string that
// cannot be read to its NUL, or written, gives null, as the system's
// functions give: they stop there rather than fault.
LPSTR MapCharOrString(LPSTR lpsz, const unsigned char *table) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(lpsz);
    if (value < 256) return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(table[value]));
    return MapStringInPlace(table, lpsz);
}

// The count bounds the work alone (NULs are converted too) and comes back as
// passed. A null buffer with a positive count converts nothing and reports 0.
// kRuns are the table's runs, which a long buffer's kernel computes.
template <const ByteRuns &kRuns>
DWORD MapBuffer(LPSTR lpsz, DWORD cchLength, const unsigned char *table) {
    const int32_t n = static_cast<int32_t>(cchLength);
    if (n <= 0) return cchLength;
    if (lpsz == nullptr) return 0;
    unsigned char *p = reinterpret_cast<unsigned char *>(lpsz);
    MapRegularBytes<kRuns>(p, p, n, table);
    return cchLength;
}

// Only the low 8 bits of a CHAR argument count.
inline unsigned char LowByte(CHAR ch) { return static_cast<unsigned char>(ch); }

}  // namespace

extern "C" {

LPSTR WINAPI CharLowerA(LPSTR lpsz) { return MapCharOrString(lpsz, LowerTable); }

LPSTR WINAPI CharUpperA(LPSTR lpsz) { return MapCharOrString(lpsz, UpperTable); }

DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) { return MapBuffer<kLowerRuns>(lpsz, cchLength, LowerTable); }

DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return MapBuffer<kUpperRuns>(lpsz, cchLength, UpperTable); }

BOOL WINAPI IsCharAlphaA(CHAR ch) { return IsInAlphaSet(LowByte(ch)) ? -1 : 0; }

// Lower case: a letter that LowerTable leaves as it is; upper case likewise.
BOOL WINAPI IsCharLowerA(CHAR ch) { return LowerTable[LowByte(ch)] == LowByte(ch) ? IsCharAlphaA(ch) : 0; }

BOOL WINAPI IsCharUpperA(CHAR ch) { return UpperTable[LowByte(ch)] == LowByte(ch) ? IsCharAlphaA(ch) : 0; }

}  // extern "C"
