// The SSE2 kernel of the case buffers and CharToOemBuffA: every byte through
// a 256-entry table, for counts of at least kLongBuffer bytes. It computes
// the table where the table is regular and looks up only the rest; what it
// assumes of a table is its ByteRuns (byte_runs.h), which data/char_tables.cpp
// holds each table to.
#pragma once

#include <stdint.h>

#include "langfunc/byte_map.h"
#include "langfunc/byte_runs.h"
#include "langfunc/place_list_sse2.h"
#include "langfunc/sse2.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

constexpr int32_t kLongBuffer = 256;

// After a block of 256 bytes with more look-up bytes than this (random
// bytes), the next kDenseStretch bytes take the plain loop, which is quicker
// than a long list; then the list is tried again, so the choice follows the
// text.
constexpr uint32_t kDenseLookUps = 32;
constexpr int32_t kDenseStretch = 16 * 256;

// All ones in the lanes whose byte lies in the run: byte - first, as an
// unsigned byte, is at most last - first exactly then, and a saturating
// subtraction of that leaves 0 exactly then.
MORVALIN_SSE2 inline __m128i InRunSse2(__m128i bytes, const ByteRun &run) {
    const __m128i over = _mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(run.first))),
                                       _mm_set1_epi8(static_cast<char>(run.last - run.first)));
    return _mm_cmpeq_epi8(over, _mm_setzero_si128());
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
    const __m128i eight = _mm_set1_epi8(8);
    int32_t i = 0;
    for (; n - i >= 256; i += 256) {
        const unsigned char *s = src + i;
        unsigned char *d = dst + i;
        unsigned char *places = lists[which];
        uint32_t listed = 0;
        __m128i first = _mm_setzero_si128();
        for (int g = 0; g < 256; g += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
            __m128i out = bytes;
            for (const ByteRun &run : kRuns.shift)
                out = _mm_add_epi8(out,
                                   _mm_and_si128(InRunSse2(bytes, run), _mm_set1_epi8(static_cast<char>(run.delta))));
            const __m128i lookUp = InRunSse2(bytes, kRuns.lookUp);
            out = _mm_or_si128(_mm_and_si128(lookUp, bytes), _mm_andnot_si128(lookUp, out));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + g), out);
            const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(lookUp));
            listed += ListPlacesSse2(mask & 0xFF, first, places + listed);
            first = _mm_add_epi8(first, eight);
            listed += ListPlacesSse2(mask >> 8, first, places + listed);
            first = _mm_add_epi8(first, eight);
        }
        LookUpListedBytes(pendingBytes, lists[which ^ 1], pending, table);
        pendingBytes = d;
        pending = listed;
        which ^= 1;
        if (listed > kDenseLookUps) {
            const int32_t plain = n - i - 256 < kDenseStretch ? (n - i - 256) & ~255 : kDenseStretch;
            MapBytes(s + 256, d + 256, plain, table);
            i += plain;
        }
    }
    LookUpListedBytes(pendingBytes, lists[which ^ 1], pending, table);
    for (; i < n; ++i) dst[i] = table[src[i]];
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
