// The SSE2 kernel of MultiByteToWideChar: bytes to units through
// AnsiToUnicodeTable, for long counted calls (kernels/dispatch.h).
//
// It assumes what the static_asserts beside the table in data/char_tables.cpp
// hold: kReverseMapKeepsAscii, bytes 0 to 127 map to units 0 to 127, so a
// byte below 0x80 widened to 16 bits is its unit; only the bytes from 0x80 up
// take the table.
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/sse2/place_list.h"
#include "kernels/sse2/sse2.h"
#include "kernels/widen.h"
#include "platform/windows_types.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

// The listed places of a block get their units from the table.
inline void FixUpListed(const unsigned char *s, WCHAR *d, const unsigned char *places, uint32_t listed) {
    for (uint32_t j = 0; j < listed; ++j) {
        const unsigned k = places[j];
        d[k] = static_cast<WCHAR>(AnsiToUnicodeTable[s[k]]);
    }
}

// After a block in which more bytes than this are above 0x7F, the next
// kDenseWidenStretch bytes go through the table four at a time.
constexpr uint32_t kDenseWiden = 96;
constexpr int kDenseWidenStretch = 16 * 256;

// All n bytes, 256 at a time: each group of sixteen is widened to its units
// as if all were ASCII, and the places of the bytes from 0x80 up are listed;
// then one loop over the list gives those places their units from the table.
// One loop rather than a branch per group or per bit keeps text with a
// letter every few words from mispredicting. The units stored before the
// bytes behind them are read would change what a source under the
// destination says, so the caller makes sure that the two do not overlap.
// Returns the place after the last block converted: fewer than 256 bytes
// remain behind it, for the caller's loops.
MORVALIN_SSE2_KERNEL inline int WidenCountedSse2(const unsigned char *src, WCHAR *dst, int n) {
    // A block's list is taken after the next block is listed: the list's
    // bytes are then long stored, rather than read back from stores still in
    // flight, which the processor forwards slowly to narrower loads.
    unsigned char lists[2][256 + 8];
    int which = 0;
    const unsigned char *pendingSource = src;
    WCHAR *pendingUnits = dst;
    uint32_t pending = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i eight = _mm_set1_epi8(8);
    int i = 0;
    for (; n - i >= 256; i += 256) {
        const unsigned char *s = src + i;
        WCHAR *d = dst + i;
        unsigned char *places = lists[which];
        uint32_t listed = 0;
        __m128i first = _mm_setzero_si128();
        for (int g = 0; g < 256; g += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g + 8), _mm_unpackhi_epi8(bytes, zero));
            const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
            listed += ListPlacesSse2(high & 0xFF, first, places + listed);
            first = _mm_add_epi8(first, eight);
            listed += ListPlacesSse2(high >> 8, first, places + listed);
            first = _mm_add_epi8(first, eight);
        }
        FixUpListed(pendingSource, pendingUnits, lists[which ^ 1], pending);
        pendingSource = s;
        pendingUnits = d;
        pending = listed;
        which ^= 1;
        if (listed > kDenseWiden) {
            // Text mostly above 0x7F (Cyrillic, random bytes): every byte
            // through the table is quicker than a list of most of them. The
            // next kDenseWidenStretch bytes go that way; then the list is tried
            // again, so that the choice follows the text.
            const int rest = (n - i - 256) & ~255;
            const int plain = rest < kDenseWidenStretch ? rest : kDenseWidenStretch;
            WidenByFours(s + 256, d + 256, 0, plain);
            i += plain;
        }
    }
    FixUpListed(pendingSource, pendingUnits, lists[which ^ 1], pending);
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
