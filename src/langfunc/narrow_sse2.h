// The SSE2 kernel of WideCharToMultiByte: units to bytes through the reverse
// map and its per-call index, for counted calls of at least kLongConversion
// elements.
#pragma once

#include <stdint.h>

#include "langfunc/services.h"
#include "langfunc/sse2.h"
#include "langfunc/unit_index.h"
#include "langfunc/unit_search.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

// For each byte value, the places of its set bits, lowest first, one per
// byte of a 64-bit word, and their number: a mask becomes a list of places
// without a branch per bit.
struct BitPlaceTable {
    uint64_t places[256];
    unsigned char count[256];
};

constexpr BitPlaceTable MakeBitPlaceTable() {
    BitPlaceTable table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned count = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1) == 0) continue;
            table.places[mask] |= static_cast<uint64_t>(bit) << (8 * count);
            ++count;
        }
        table.count[mask] = static_cast<unsigned char>(count);
    }
    return table;
}

inline constexpr BitPlaceTable kBitPlaces = MakeBitPlaceTable();

// Writes the places of the set bits of an 8-bit mask, each plus the byte
// values of first, to list (always 8 bytes), and returns how many there are.
MORVALIN_SSE2 inline uint32_t ListPlacesSse2(uint32_t mask, __m128i first, unsigned char *list) {
    const __m128i places = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&kBitPlaces.places[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(list), _mm_add_epi8(places, first));
    return kBitPlaces.count[mask];
}

// Stores the low bytes of 16 units at dst, and returns one bit per unit that
// is not ASCII (bit k for unit k).
MORVALIN_SSE2 inline uint32_t NarrowSixteenSse2(const WCHAR *src, unsigned char *dst) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_packus_epi16(a, b));
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i asciiA = _mm_cmpeq_epi16(_mm_and_si128(a, high), _mm_setzero_si128());
    const __m128i asciiB = _mm_cmpeq_epi16(_mm_and_si128(b, high), _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(asciiA, asciiB))) ^ 0xFFFFu;
}

// All n units of a counted source (no terminator ends it), 256 at a time:
// every unit is narrowed to its low byte, which is its byte when it is ASCII,
// and the places of the others are listed; then each listed unit gets its
// byte through the index. One loop over the list, rather than a branch per
// group of units, keeps text with a letter in every few words from
// mispredicting all along. Narrowing is right for ASCII by
// kReverseMapKeepsAscii (see unit_search.h). The sixteen bytes stored before
// their units are read again would change what a source under the
// destination says, so the caller makes sure that the two do not overlap, nor
// the default character and the destination.
MORVALIN_SSE2_KERNEL inline UnitsDone NarrowCountedSse2(const WCHAR *map, const UnitIndex &index, const WCHAR *src,
                                                        unsigned char *dst, int n, LPCSTR lpDefaultChar) {
    bool usedDefault = false;
    int i = 0;
    unsigned char places[256 + 8];
    const __m128i eight = _mm_set1_epi8(8);
    for (; n - i >= 256; i += 256) {
        const WCHAR *s = src + i;
        unsigned char *d = dst + i;
        uint32_t listed = 0;
        __m128i first = _mm_setzero_si128();
        for (int g = 0; g < 256; g += 16) {
            const uint32_t notAscii = NarrowSixteenSse2(s + g, d + g);
            listed += ListPlacesSse2(notAscii & 0xFF, first, places + listed);
            first = _mm_add_epi8(first, eight);
            listed += ListPlacesSse2(notAscii >> 8, first, places + listed);
            first = _mm_add_epi8(first, eight);
        }
        for (uint32_t j = 0; j < listed; ++j) {
            const unsigned k = places[j];
            if (!FindUpperByte(map, index, s[k], d[k])) {
                d[k] = DefaultByte(lpDefaultChar);
                usedDefault = true;
            }
        }
    }
    const UnitsDone rest = UnitsToBytesIndexed(map, index, src, dst, i, n, false, lpDefaultChar);
    return UnitsDone{rest.end, usedDefault || rest.usedDefault, false};
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
