// What the SSE2 conversion kernels share: a 16-bit mask of the places in a
// group that need a look-up becomes a list of those places, with no branch
// per bit, so that one loop over the list serves a block of groups.
#pragma once

#include <stdint.h>

#include "kernels/sse2/sse2.h"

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

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
