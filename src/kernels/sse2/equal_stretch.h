// The SSE2 block scan of CompareStringA over a stretch of equal bytes, 16
// at a time, with aligned loads only (kernels/equal_stretch.h says why and
// what it may read).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernels/equal_stretch.h"
#include "kernels/sse2/sse2.h"

#if MORVALIN_HAVE_SSE2_KERNELS

namespace morvalin {

// One bit per place that passes: the same byte in x and y, not NUL, and in
// word sort not ignorable, or an ignorable whose next place in the block
// passes so: the comparison's own step over it passes both strings' byte and
// weighs the next place, which is alike, as one place. Two ignorables in a
// row do not pass, since the comparison's step passes them as a run whose
// length in each string decides.
MORVALIN_SSE2 inline uint32_t PassingSse2(__m128i x, __m128i y, bool wordSort) {
    const __m128i same = _mm_cmpeq_epi8(x, y);
    const __m128i nul = _mm_cmpeq_epi8(x, _mm_setzero_si128());
    if (!wordSort) return static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(nul, same)));
    const __m128i ignorable =
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x27)), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x2D)));
    const uint32_t good =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(nul, ignorable), same)));
    const uint32_t skipped = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(ignorable, same)));
    return good | (skipped & good >> 1);
}

// v moved down (to lower addresses) by d bytes, 0 < d < 16, zeros coming in;
// and up by e bytes. SSE2 moves whole registers by constant counts only, so
// a byte count that the call decides moves the 64-bit halves by bits.
MORVALIN_SSE2 inline __m128i DownSse2(__m128i v, unsigned d) {
    if (d >= 8) v = _mm_srli_si128(v, 8);
    const __m128i bits = _mm_cvtsi32_si128(static_cast<int>(8 * (d & 7)));
    const __m128i rest = _mm_cvtsi32_si128(static_cast<int>(64 - 8 * (d & 7)));
    return _mm_or_si128(_mm_srl_epi64(v, bits), _mm_sll_epi64(_mm_srli_si128(v, 8), rest));
}

MORVALIN_SSE2 inline __m128i UpSse2(__m128i v, unsigned e) {
    if (e >= 8) v = _mm_slli_si128(v, 8);
    const __m128i bits = _mm_cvtsi32_si128(static_cast<int>(8 * (e & 7)));
    const __m128i rest = _mm_cvtsi32_si128(static_cast<int>(64 - 8 * (e & 7)));
    return _mm_or_si128(_mm_sll_epi64(v, bits), _mm_srl_epi64(_mm_slli_si128(v, 8), rest));
}

// The number of places from p1 and p2 on, below room (which may be SIZE_MAX
// when neither string ends by its count), that pass: at least up to the
// first that does not, or up to where the blocks end near room, which the
// caller's byte loop then goes on from.
//
// String 1's blocks are taken in its own alignment; string 2's places for
// one of them lie in two of its blocks, at a distance d that stays the same
// along the strings. The second block is read only once the places that the
// first holds have passed, so that its first byte is one the comparison
// reaches.
MORVALIN_SSE2_SCAN inline size_t EqualStretchSse2(const unsigned char *p1, const unsigned char *p2, size_t room,
                                                  bool wordSort) {
    size_t i = PassToBlock(p1, p2, 0, room, wordSort, 16);
    if ((reinterpret_cast<uintptr_t>(p1 + i) & 15) != 0) return i;
    const uintptr_t at2 = reinterpret_cast<uintptr_t>(p2 + i);
    const unsigned d = static_cast<unsigned>(at2 & 15);
    const __m128i *y = reinterpret_cast<const __m128i *>(at2 - d);
    if (d == 0) {
        for (; room - i >= 16; i += 16, ++y) {
            const uint32_t passing =
                PassingSse2(_mm_load_si128(reinterpret_cast<const __m128i *>(p1 + i)), _mm_load_si128(y), wordSort);
            if (passing != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~passing));
        }
        return i;
    }
    const uint32_t inFirst = (1u << (16 - d)) - 1;  // the places that string 2's first block holds
    __m128i first = _mm_load_si128(y);
    for (; room - i >= 16; i += 16) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(p1 + i));
        const __m128i low = DownSse2(first, d);
        const uint32_t passingLow = PassingSse2(x, low, wordSort) | ~inFirst;
        if ((passingLow & inFirst) != inFirst) return i + static_cast<size_t>(__builtin_ctz(~passingLow));
        const __m128i second = _mm_load_si128(++y);
        const uint32_t passing = PassingSse2(x, _mm_or_si128(low, UpSse2(second, 16 - d)), wordSort);
        if (passing != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~passing));
        first = second;
    }
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_SSE2_KERNELS
