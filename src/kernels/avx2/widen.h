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

// What the kernel looks up, built from AnsiToUnicodeTable at each call: the
// low bytes of entries 128 to 255 as delta rows (kernels/avx2/lookup.h), and
// their high bytes by symbol: symbol s stands for AnsiUnicodeHighBytes.value[s]
// (kHighBytesFitANibble: a nibble holds one), and each byte of a paired row
// holds the symbols of an entry and of the entry 16 places on, so that four
// rows hold all 128 and four vpshufb rather than eight look them up.
struct UnitRowsAvx2 {
    DeltaRowsAvx2 low;
    alignas(16) unsigned char pairs[4][16];  // delta rows of paired symbols
    alignas(16) unsigned char highOf[16];    // a symbol's high byte
};

MORVALIN_AVX2 inline void MakeUnitRowsAvx2(UnitRowsAvx2 &rows) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    __m128i lowBefore = _mm_setzero_si128(), pairBefore = _mm_setzero_si128(), evenSymbols = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(AnsiToUnicodeTable + 128 + 16 * k));
        // Lane by lane: the low bytes of units 0-7, their high bytes, the low
        // bytes of units 8-15, their high bytes; then in that order by lane.
        const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(units, lowByte), _mm256_srli_epi16(units, 8));
        const __m256i split = _mm256_permute4x64_epi64(packed, 0xD8);
        const __m128i lows = _mm256_castsi256_si128(split), highs = _mm256_extracti128_si256(split, 1);
        StoreDeltaRowAvx2(rows.low, k, lows, lowBefore);
        lowBefore = lows;
        __m128i symbols = _mm_setzero_si128();
        for (int t = 1; t < AnsiUnicodeHighBytes.count; ++t) {
            const __m128i is = _mm_cmpeq_epi8(highs, _mm_set1_epi8(static_cast<char>(AnsiUnicodeHighBytes.value[t])));
            symbols = _mm_or_si128(symbols, _mm_and_si128(is, _mm_set1_epi8(static_cast<char>(t))));
        }
        if (k % 2 == 0) {
            evenSymbols = symbols;
        } else {
            const __m128i pair = _mm_or_si128(evenSymbols, _mm_slli_epi16(symbols, 4));
            _mm_store_si128(reinterpret_cast<__m128i *>(rows.pairs[k / 2]), _mm_xor_si128(pair, pairBefore));
            pairBefore = pair;
        }
    }
    _mm_store_si128(reinterpret_cast<__m128i *>(rows.highOf), _mm_setzero_si128());
    for (int t = 0; t < AnsiUnicodeHighBytes.count; ++t) rows.highOf[t] = AnsiUnicodeHighBytes.value[t];
}

// 32 bytes with bytes 0-7 and 16-23 in the first lane, 8-15 and 24-31 in the
// second, so that unpacking each lane gives the units in order.
MORVALIN_AVX2 inline __m256i GroupInOrderAvx2(const unsigned char *s) {
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)), 0xD8);
}

// All n bytes, 256 at a time: a block of ASCII is widened as it is; any other
// block 32 bytes at a time, each byte from 0x80 up given the low byte of its
// unit and the symbol of its high byte by the rows, the others their own
// value and a zero. One look at a block decides, rather than one per group,
// which text with a letter every few words would mispredict. Units stored
// before the bytes behind them are read would change what a source under the
// destination says, so the caller makes sure that the two do not overlap.
// Returns the place after the last block converted: fewer than 256 bytes
// remain behind it.
MORVALIN_AVX2_KERNEL inline int WidenCountedAvx2(const unsigned char *src, WCHAR *dst, int n) {
    UnitRowsAvx2 rows;
    MakeUnitRowsAvx2(rows);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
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
        for (int g = 0; g < 256; g += 32) {
            const __m256i bytes = GroupInOrderAvx2(s + g);
            // Bytes from 0x80 up become indices 0 to 127, the others negative.
            const __m256i first = _mm256_xor_si256(bytes, top);
            __m256i index = first;
            __m256i lows = _mm256_shuffle_epi8(BroadcastRowAvx2(rows.low.row[0]), index);
            __m256i pairs = _mm256_shuffle_epi8(BroadcastRowAvx2(rows.pairs[0]), index);
#pragma GCC unroll 8
            for (int k = 1; k < 8; ++k) {
                index = _mm256_subs_epi8(index, sixteen);
                lows = _mm256_xor_si256(lows, _mm256_shuffle_epi8(BroadcastRowAvx2(rows.low.row[k]), index));
                // A paired row covers 32 entries: every other index.
                if (k % 2 == 0)
                    pairs = _mm256_xor_si256(pairs, _mm256_shuffle_epi8(BroadcastRowAvx2(rows.pairs[k / 2]), index));
                FoldHereAvx2(lows);
                FoldHereAvx2(pairs);
            }
            // The symbol in the high nibble for the second 16 entries of a
            // pair; negative indices found 0, the symbol of high byte 0.
            const __m256i second = _mm256_cmpeq_epi8(_mm256_and_si256(first, sixteen), sixteen);
            const __m256i symbol =
                _mm256_and_si256(_mm256_blendv_epi8(pairs, _mm256_srli_epi16(pairs, 4), second), nibble);
            const __m256i highs = _mm256_shuffle_epi8(BroadcastRowAvx2(rows.highOf), symbol);
            lows = _mm256_blendv_epi8(bytes, lows, bytes);  // ASCII keeps its byte, its high byte is 0
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + g), _mm256_unpacklo_epi8(lows, highs));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + g + 16), _mm256_unpackhi_epi8(lows, highs));
        }
    }
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
