// The AVX2 kernel of MultiByteToWideChar: bytes to units through
// AnsiToUnicodeTable, for long counted calls (kernels/dispatch.h).
//
// It assumes what kReverseMapKeepsAscii (data/char_tables.cpp) holds: bytes
// 0 to 127 map to units 0 to 127, so only the bytes from 0x80 up take the
// table, 32 at a time through its upper 128 entries split into their low and
// their high bytes (kernels/avx2/lookup.h).
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx2/lookup.h"
#include "platform/windows_types.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// The low and the high bytes of AnsiToUnicodeTable's entries 128 to 255, as
// delta rows, from the table itself at each call.
MORVALIN_AVX2 inline void MakeUnitRowsAvx2(DeltaRowsAvx2 &low, DeltaRowsAvx2 &high) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    __m128i lowBefore = _mm_setzero_si128(), highBefore = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(AnsiToUnicodeTable + 128 + 16 * k));
        // Lane by lane: the low bytes of units 0-7, their high bytes, the low
        // bytes of units 8-15, their high bytes; then in that order by lane.
        const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(units, lowByte), _mm256_srli_epi16(units, 8));
        const __m256i rows = _mm256_permute4x64_epi64(packed, 0xD8);
        const __m128i lows = _mm256_castsi256_si128(rows), highs = _mm256_extracti128_si256(rows, 1);
        StoreDeltaRowAvx2(low, k, lows, lowBefore);
        StoreDeltaRowAvx2(high, k, highs, highBefore);
        lowBefore = lows;
        highBefore = highs;
    }
}

// 32 bytes with bytes 0-7 and 16-23 in the first lane, 8-15 and 24-31 in the
// second, so that unpacking each lane gives the units in order.
MORVALIN_AVX2 inline __m256i GroupInOrderAvx2(const unsigned char *s) {
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)), 0xD8);
}

// The 32 units of the group at s, from the looked-up low and high bytes of
// the bytes from 0x80 up (0 for the others): ASCII keeps its byte, and its
// high byte is 0. The group is read again rather than held in a register.
MORVALIN_AVX2 inline void StoreUnitsAvx2(const unsigned char *s, __m256i lows, __m256i highs, WCHAR *d) {
    const __m256i bytes = GroupInOrderAvx2(s);
    lows = _mm256_blendv_epi8(bytes, lows, bytes);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm256_unpacklo_epi8(lows, highs));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 16), _mm256_unpackhi_epi8(lows, highs));
}

// All n bytes, 256 at a time: a block of ASCII is widened as it is; any other
// block 32 bytes at a time, each byte from 0x80 up given the low and the high
// byte of its unit by the rows, the others their own value and a zero. One
// look at a block decides, rather than one per group, which text with a
// letter every few words would mispredict. Units stored before the bytes
// behind them are read would change what a source under the destination
// says, so the caller makes sure that the two do not overlap. Returns the
// place after the last block converted: fewer than 256 bytes remain behind it.
MORVALIN_AVX2_KERNEL inline int WidenCountedAvx2(const unsigned char *src, WCHAR *dst, int n) {
    DeltaRowsAvx2 low, high;
    MakeUnitRowsAvx2(low, high);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i sixteen = _mm256_set1_epi8(16);
    int i = 0;
    for (; n - i >= 256; i += 256) {
        const unsigned char *s = src + i;
        WCHAR *d = dst + i;
        __m256i any = _mm256_setzero_si256();
        for (int g = 0; g < 256; g += 32)
            any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g)));
        if (_mm256_movemask_epi8(any) == 0) {
            for (int g = 0; g < 256; g += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + g));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + g), _mm256_cvtepu8_epi16(bytes));
            }
            continue;
        }
        // Two groups of 32 a turn, so that each row, which vpshufb takes from
        // a register, is loaded once for both: with eight vector registers
        // the rows live on the stack.
        for (int g = 0; g < 256; g += 64) {
            // Bytes from 0x80 up become indices 0 to 127, the others negative.
            __m256i index0 = _mm256_xor_si256(GroupInOrderAvx2(s + g), top);
            __m256i index1 = _mm256_xor_si256(GroupInOrderAvx2(s + g + 32), top);
            __m256i row = BroadcastRowAvx2(low.row[0]);
            __m256i lows0 = _mm256_shuffle_epi8(row, index0), lows1 = _mm256_shuffle_epi8(row, index1);
            row = BroadcastRowAvx2(high.row[0]);
            __m256i highs0 = _mm256_shuffle_epi8(row, index0), highs1 = _mm256_shuffle_epi8(row, index1);
#pragma GCC unroll 8
            for (int k = 1; k < 8; ++k) {
                index0 = _mm256_subs_epi8(index0, sixteen);
                index1 = _mm256_subs_epi8(index1, sixteen);
                row = BroadcastRowAvx2(low.row[k]);
                lows0 = _mm256_xor_si256(lows0, _mm256_shuffle_epi8(row, index0));
                lows1 = _mm256_xor_si256(lows1, _mm256_shuffle_epi8(row, index1));
                row = BroadcastRowAvx2(high.row[k]);
                highs0 = _mm256_xor_si256(highs0, _mm256_shuffle_epi8(row, index0));
                highs1 = _mm256_xor_si256(highs1, _mm256_shuffle_epi8(row, index1));
                FoldHereAvx2(lows0);
                FoldHereAvx2(lows1);
                FoldHereAvx2(highs0);
                FoldHereAvx2(highs1);
            }
            StoreUnitsAvx2(s + g, lows0, highs0, d + g);
            StoreUnitsAvx2(s + g + 32, lows1, highs1, d + g + 32);
        }
    }
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
