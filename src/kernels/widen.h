// Bytes to units through AnsiToUnicodeTable, the portable bulk loop of
// MultiByteToWideChar, which its SSE2 kernel also takes for text mostly
// above 0x7F.
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "platform/windows_types.h"

namespace morvalin {

// Two units as the 32-bit word that holds first at the lower address.
inline uint32_t UnitPair(uint32_t first, uint32_t second) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return first << 16 | second;
#else
    return first | second << 16;
#endif
}

// Bytes i to n-1, four at a time while four remain, their units stored in
// pairs: half the stores. The four are read before any of their units is
// written, so the caller keeps units laid over the source away. Returns the
// place after the last byte converted: fewer than four remain behind it.
inline int WidenByFours(const unsigned char *src, WCHAR *dst, int i, int n) {
    for (; n - i >= 4; i += 4) {
        const unsigned char b0 = src[i], b1 = src[i + 1], b2 = src[i + 2], b3 = src[i + 3];
        const uint32_t p0 = UnitPair(AnsiToUnicodeTable[b0], AnsiToUnicodeTable[b1]);
        const uint32_t p1 = UnitPair(AnsiToUnicodeTable[b2], AnsiToUnicodeTable[b3]);
        __builtin_memcpy(dst + i, &p0, 4);
        __builtin_memcpy(dst + i + 2, &p1, 4);
    }
    return i;
}

}  // namespace morvalin
