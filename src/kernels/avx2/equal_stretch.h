// The AVX2 block scan of CompareStringA over a stretch of equal bytes, 32
// at a time, with aligned loads only (kernels/equal_stretch.h says why and
// what it may read).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kernels/avx2/avx2.h"
#include "kernels/equal_stretch.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// One bit per place that passes, as PassingSse2 (kernels/sse2/equal_stretch.h) says.
MORVALIN_AVX2 inline uint32_t PassingAvx2(__m256i x, __m256i y, bool wordSort) {
    const __m256i same = _mm256_cmpeq_epi8(x, y);
    const __m256i nul = _mm256_cmpeq_epi8(x, _mm256_setzero_si256());
    if (!wordSort) return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(nul, same)));
    const __m256i ignorable =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x27)), _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x2D)));
    const uint32_t good =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(_mm256_or_si256(nul, ignorable), same)));
    const uint32_t skipped = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(ignorable, same)));
    return good | (skipped & good >> 1);
}

// String 2's 32 places for a block of string 1, from its two blocks that
// hold them (first and second, 64 bytes in all), d bytes into the first, 0 <
// d < 32. Each 64-bit part of the places is the 64 bits at a distance of d
// bytes into those 64 bytes: the parts in whose two 64-bit halves it lies,
// moved by vpermd (in 32-bit steps), shifted by bits and joined.
struct ShiftAvx2 {
    __m256i lowIndex, highIndex;      // vpermd indices for the lower and the higher part
    __m256i lowInFirst, highInFirst;  // the 64-bit lanes where each comes from first
    __m128i bits, rest;               // 8 * (d mod 8), and 64 less that
};

MORVALIN_AVX2 inline ShiftAvx2 MakeShiftAvx2(unsigned d) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i low = _mm256_add_epi32(lane, _mm256_set1_epi32(static_cast<int>(2 * (d / 8))));
    const __m256i high = _mm256_add_epi32(low, _mm256_set1_epi32(2));
    const __m256i eight = _mm256_set1_epi32(8);
    return ShiftAvx2{_mm256_and_si256(low, _mm256_set1_epi32(7)),
                     _mm256_and_si256(high, _mm256_set1_epi32(7)),
                     _mm256_cmpgt_epi32(eight, low),
                     _mm256_cmpgt_epi32(eight, high),
                     _mm_cvtsi32_si128(static_cast<int>(8 * (d % 8))),
                     _mm_cvtsi32_si128(static_cast<int>(64 - 8 * (d % 8)))};
}

MORVALIN_AVX2 inline __m256i JoinAvx2(__m256i low, __m256i high, const ShiftAvx2 &shift) {
    return _mm256_or_si256(_mm256_srl_epi64(low, shift.bits), _mm256_sll_epi64(high, shift.rest));
}

// The places that first holds, with zeros where second's would be.
MORVALIN_AVX2 inline __m256i FromFirstAvx2(__m256i first, const ShiftAvx2 &shift) {
    return JoinAvx2(_mm256_and_si256(_mm256_permutevar8x32_epi32(first, shift.lowIndex), shift.lowInFirst),
                    _mm256_and_si256(_mm256_permutevar8x32_epi32(first, shift.highIndex), shift.highInFirst), shift);
}

// The places that second holds, with zeros where first's are.
MORVALIN_AVX2 inline __m256i FromSecondAvx2(__m256i second, const ShiftAvx2 &shift) {
    return JoinAvx2(_mm256_andnot_si256(shift.lowInFirst, _mm256_permutevar8x32_epi32(second, shift.lowIndex)),
                    _mm256_andnot_si256(shift.highInFirst, _mm256_permutevar8x32_epi32(second, shift.highIndex)),
                    shift);
}

// As EqualStretchSse2 (kernels/sse2/equal_stretch.h), 32 places at a time.
MORVALIN_AVX2_SCAN inline size_t EqualStretchAvx2(const unsigned char *p1, const unsigned char *p2, size_t room,
                                                  bool wordSort) {
    size_t i = PassToBlock(p1, p2, 0, room, wordSort, 32);
    if ((reinterpret_cast<uintptr_t>(p1 + i) & 31) != 0) return i;
    const uintptr_t at2 = reinterpret_cast<uintptr_t>(p2 + i);
    const unsigned d = static_cast<unsigned>(at2 & 31);
    const __m256i *y = reinterpret_cast<const __m256i *>(at2 - d);
    if (d == 0) {
        for (; room - i >= 32; i += 32, ++y) {
            const uint32_t passing = PassingAvx2(_mm256_load_si256(reinterpret_cast<const __m256i *>(p1 + i)),
                                                 _mm256_load_si256(y), wordSort);
            if (passing != 0xFFFFFFFFu) return i + static_cast<size_t>(__builtin_ctz(~passing));
        }
        return i;
    }
    const ShiftAvx2 shift = MakeShiftAvx2(d);
    const uint32_t inFirst = (1u << (32 - d)) - 1;  // the places that string 2's first block holds
    __m256i first = _mm256_load_si256(y);
    for (; room - i >= 32; i += 32) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(p1 + i));
        const __m256i low = FromFirstAvx2(first, shift);
        const uint32_t passingLow = PassingAvx2(x, low, wordSort) | ~inFirst;
        if ((passingLow & inFirst) != inFirst) return i + static_cast<size_t>(__builtin_ctz(~passingLow));
        const __m256i second = _mm256_load_si256(++y);
        const uint32_t passing = PassingAvx2(x, _mm256_or_si256(low, FromSecondAvx2(second, shift)), wordSort);
        if (passing != 0xFFFFFFFFu) return i + static_cast<size_t>(__builtin_ctz(~passing));
        first = second;
    }
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
