// The SSE2 kernel of the case buffers and CharToOemBuffA: every byte through
// a 256-entry table, for long calls (kernels/dispatch.h). It computes
// the table where the table is regular and looks up only the rest; what it
// assumes of a table is its ByteRuns (data/byte_runs.h), which
// data/char_tables.cpp holds each table to.
#pragma once

#include <stdint.h>

#include "data/byte_runs.h"
#include "kernels/byte_map.h"
#include "kernels/sse2/place_list.h"
#include "kernels/sse2/sse2.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

// After a block of 256 bytes with more look-up bytes than this (random
// bytes), the next kDenseMapStretch bytes take the plain loop, which is quicker
// than a long list; then the list is tried again, so the choice follows the
// text.
constexpr uint32_t kDenseLookUps = 32;
constexpr int32_t kDenseMapStretch = 16 * 256;

// All ones in the lanes whose byte lies in first..last. Adding 0x7F - last
// moves the run to the top of the signed bytes, where one signed compare
// finds it; a run that starts at 0x80 or ends at 0x7F is there already.
template <unsigned char kFirst, unsigned char kLast>
MORVALIN_SSE2 inline __m128i InRunSse2(__m128i bytes) {
    static_assert(kFirst <= kLast && kLast - kFirst < 255, "a run is neither empty nor every byte");
    if constexpr (kFirst == 0x80) {
        return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(kLast + 1)), bytes);
    } else if constexpr (kLast == 0x7F) {
        return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(kFirst - 1)));
    } else {
        const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x7F - kLast)));
        return _mm_cmpgt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x7E - (kLast - kFirst))));
    }
}

// A group of sixteen bytes as the runs map them, with the bytes of the
// look-up run as they were: the runs do not overlap (RunsApart), so each byte
// takes at most one delta, and none where the look-up run holds it. Runs of
// one delta share its mask.
template <const ByteRuns &kRuns>
MORVALIN_SSE2 inline __m128i ShiftedSse2(__m128i bytes) {
    static_assert(RunsApart(kRuns), "the kernel adds each shift run's delta where its mask says");
    constexpr ByteRun a = kRuns.shift[0], b = kRuns.shift[1];
    const __m128i inA = InRunSse2<a.first, a.last>(bytes);
    const __m128i inB = InRunSse2<b.first, b.last>(bytes);
    if constexpr (a.delta == b.delta) {
        return _mm_add_epi8(bytes, _mm_and_si128(_mm_or_si128(inA, inB), _mm_set1_epi8(a.delta)));
    } else {
        const __m128i deltas =
            _mm_or_si128(_mm_and_si128(inA, _mm_set1_epi8(a.delta)), _mm_and_si128(inB, _mm_set1_epi8(b.delta)));
        return _mm_add_epi8(bytes, deltas);
    }
}

// Lists the places of the set bits of mask, the look-up bytes of the two
// groups at base and base + 16 of a block, and returns how many there are.
MORVALIN_SSE2 inline uint32_t ListPairPlacesSse2(uint32_t mask, int base, unsigned char *list) {
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i first = _mm_set1_epi8(static_cast<char>(base));
    const __m128i third = _mm_add_epi8(first, _mm_set1_epi8(16));
    uint32_t listed = ListPlacesSse2(mask & 0xFF, first, list);
    listed += ListPlacesSse2(mask >> 8 & 0xFF, _mm_add_epi8(first, eight), list + listed);
    listed += ListPlacesSse2(mask >> 16 & 0xFF, third, list + listed);
    listed += ListPlacesSse2(mask >> 24, _mm_add_epi8(third, eight), list + listed);
    return listed;
}

// The listed places of a block take the table, read from the destination,
// which holds the source's byte there.
inline void LookUpListedBytes(unsigned char *d, const unsigned char *places, uint32_t listed,
                              const unsigned char *table) {
    for (uint32_t j = 0; j < listed; ++j) d[places[j]] = table[d[places[j]]];
}

// Exactly n bytes (n > 0), 256 at a time: each group of sixteen is read,
// shifted where its bytes lie in a shift run, and stored with the bytes of
// the look-up run left as they were; their places are listed, and each then
// gets the table's byte for the byte it holds. Every byte of a group is read
// before any is written, and a listed byte is read back from the destination,
// so the same buffer may be source and destination. A block's list is taken
// after the next block is listed, so that its bytes are not read back from
// stores still in flight.
template <const ByteRuns &kRuns>
MORVALIN_SSE2_KERNEL void MapBytesSse2(const unsigned char *src, unsigned char *dst, int32_t n,
                                       const unsigned char *table) {
    unsigned char lists[2][256 + 8];
    int which = 0;
    unsigned char *pendingBytes = dst;
    uint32_t pending = 0;
    constexpr ByteRun kLookUp = kRuns.lookUp;
    int32_t i = 0;
    for (; n - i >= 256; i += 256) {
        const unsigned char *s = src + i;
        unsigned char *d = dst + i;
        unsigned char *places = lists[which];
        uint32_t listed = 0;
        // Two groups a turn, and one test of both for look-up bytes: text
        // with none of them (ASCII, most letters) lists nothing.
        for (int g = 0; g < 256; g += 32) {
            const __m128i bytes0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
            const __m128i bytes1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g + 16));
            const uint32_t mask =
                static_cast<uint32_t>(_mm_movemask_epi8(InRunSse2<kLookUp.first, kLookUp.last>(bytes0))) |
                static_cast<uint32_t>(_mm_movemask_epi8(InRunSse2<kLookUp.first, kLookUp.last>(bytes1))) << 16;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g), ShiftedSse2<kRuns>(bytes0));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g + 16), ShiftedSse2<kRuns>(bytes1));
            if (mask != 0) listed += ListPairPlacesSse2(mask, g, places + listed);
        }
        LookUpListedBytes(pendingBytes, lists[which ^ 1], pending, table);
        pendingBytes = d;
        pending = listed;
        which ^= 1;
        if (listed > kDenseLookUps) {
            const int32_t plain = n - i - 256 < kDenseMapStretch ? (n - i - 256) & ~255 : kDenseMapStretch;
            MapBytes(s + 256, d + 256, plain, table);
            i += plain;
        }
    }
    LookUpListedBytes(pendingBytes, lists[which ^ 1], pending, table);
    if (i < n) MapBytes(src + i, dst + i, n - i, table);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
