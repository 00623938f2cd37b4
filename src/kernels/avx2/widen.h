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

// The rows in both lanes: the loop below looks up two groups at once, and
// with the eight vector registers of 32-bit code a row is then loaded once
// for both, with no broadcast.
struct alignas(32) UnitLanesAvx2 {
    __m256i low[8];
    __m256i pairs[4];
    __m256i highOf;
};

MORVALIN_AVX2 inline void MakeUnitLanesAvx2(UnitLanesAvx2 &lanes) {
    UnitRowsAvx2 rows;
    MakeUnitRowsAvx2(rows);
    for (int k = 0; k < 8; ++k) lanes.low[k] = BroadcastRowAvx2(rows.low.row[k]);
    for (int j = 0; j < 4; ++j) lanes.pairs[j] = BroadcastRowAvx2(rows.pairs[j]);
    lanes.highOf = BroadcastRowAvx2(rows.highOf);
}

// Index k of a delta row (kernels/avx2/lookup.h) is the byte's less 16 k,
// saturating, taken from the first index for each row rather than from the
// row before, so that no row waits for the one before it; the steps are
// loaded in every lane from this table, as the rows are: steps 0 to 7, then
// the paired rows' steps (0, 2, 4, 6) again, so that each group's indices for
// those rows are made anew rather than kept on the stack from the rows above.
struct alignas(32) RowStepsAvx2Table {
    unsigned char step[12][32];
};

constexpr RowStepsAvx2Table MakeRowStepsAvx2() {
    RowStepsAvx2Table table{};
    for (int k = 0; k < 12; ++k)
        for (int b = 0; b < 32; ++b) table.step[k][b] = static_cast<unsigned char>(16 * (k < 8 ? k : 2 * (k - 8)));
    return table;
}

inline constexpr RowStepsAvx2Table kRowStepsAvx2 = MakeRowStepsAvx2();

// The table's address, hidden from the compiler, which would otherwise make
// each step afresh in the loop (a broadcast, on the shuffle ports that the
// look-ups need) rather than load it.
inline const unsigned char (*RowStepsAvx2())[32] {
    const unsigned char(*steps)[32] = kRowStepsAvx2.step;
    __asm__("" : "+r"(steps));
    return steps;
}

// Two groups of 32 bytes at s, not all ASCII, widened into units at d: each
// byte from 0x80 up given the low byte of its unit and the symbol of its
// high byte by the rows, the others their own value and a zero. steps is
// kRowStepsAvx2.
MORVALIN_AVX2 __attribute__((always_inline)) inline void WidenTwoGroupsAvx2(const UnitLanesAvx2 &rows,
                                                                            const unsigned char (*steps)[32],
                                                                            const unsigned char *s, WCHAR *d) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    // Bytes from 0x80 up become indices 0 to 127, the others negative.
    __m256i first[2], lows[2], pairs[2];
    for (int g = 0; g < 2; ++g) {
        first[g] = _mm256_xor_si256(GroupInOrderAvx2(s + 32 * g), top);
        lows[g] = _mm256_shuffle_epi8(rows.low[0], first[g]);
    }
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i *>(steps[k]));
        __m256i row = rows.low[k];
        FoldHereAvx2(row);  // loaded once for both groups
        for (int g = 0; g < 2; ++g) {
            lows[g] = _mm256_xor_si256(lows[g], _mm256_shuffle_epi8(row, _mm256_subs_epi8(first[g], step)));
            FoldHereAvx2(lows[g]);
        }
    }
    for (int g = 0; g < 2; ++g) {
        const __m256i bytes = _mm256_xor_si256(first[g], top);
        lows[g] = _mm256_blendv_epi8(bytes, lows[g], bytes);  // ASCII keeps its byte, its high byte is 0
        pairs[g] = _mm256_shuffle_epi8(rows.pairs[0], first[g]);
    }
    // A paired row covers 32 entries: every other index step.
#pragma GCC unroll 4
    for (int j = 1; j < 4; ++j) {
        const __m256i step = _mm256_load_si256(reinterpret_cast<const __m256i *>(steps[8 + j]));
        __m256i row = rows.pairs[j];
        FoldHereAvx2(row);
        for (int g = 0; g < 2; ++g) {
            pairs[g] = _mm256_xor_si256(pairs[g], _mm256_shuffle_epi8(row, _mm256_subs_epi8(first[g], step)));
            FoldHereAvx2(pairs[g]);
        }
    }
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (int g = 0; g < 2; ++g) {
        // The symbol in the high nibble for the second 16 entries of a pair;
        // negative indices found 0, the symbol of high byte 0.
        const __m256i second = _mm256_cmpeq_epi8(_mm256_and_si256(first[g], sixteen), sixteen);
        const __m256i symbol =
            _mm256_and_si256(_mm256_blendv_epi8(pairs[g], _mm256_srli_epi16(pairs[g], 4), second), nibble);
        const __m256i highs = _mm256_shuffle_epi8(rows.highOf, symbol);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 32 * g), _mm256_unpacklo_epi8(lows[g], highs));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + 32 * g + 16), _mm256_unpackhi_epi8(lows[g], highs));
    }
}

// Whether the 256 bytes at s are all ASCII.
MORVALIN_AVX2 inline bool AsciiBlockAvx2(const unsigned char *s) {
    __m256i any = _mm256_setzero_si256();
    for (int g = 0; g < 256; g += 32)
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g)));
    return _mm256_movemask_epi8(any) == 0;
}

// The blocks of 256 bytes from i on that are not all ASCII, two groups at a
// time, up to the first that is or to fewer than 256 bytes; returns where it
// stopped. A call of its own, so that its loop has the registers to itself,
// and the loop of ASCII blocks stays short.
MORVALIN_AVX2_KERNEL inline int WidenDenseAvx2(const UnitLanesAvx2 &rows, const unsigned char *src, WCHAR *dst, int i,
                                               int n) {
    const unsigned char(*steps)[32] = RowStepsAvx2();
    for (; n - i >= 256 && !AsciiBlockAvx2(src + i); i += 256)
        for (int g = 0; g < 256; g += 64) WidenTwoGroupsAvx2(rows, steps, src + i + g, dst + i + g);
    return i;
}

// All n bytes, 256 at a time: a block of ASCII is widened as it is, and a
// stretch of other blocks two groups of 32 at a time. One look at a block
// decides, rather than one per group, which text with a letter every few
// words would mispredict. Units stored before the bytes behind them are read
// would change what a source under the destination says, so the caller makes
// sure that the two do not overlap. Returns the place after the last block
// converted: fewer than 256 bytes remain behind it.
MORVALIN_AVX2_KERNEL inline int WidenCountedAvx2(const unsigned char *src, WCHAR *dst, int n) {
    UnitLanesAvx2 rows;
    MakeUnitLanesAvx2(rows);
    int i = 0;
    while (n - i >= 256) {
        if (!AsciiBlockAvx2(src + i)) {
            i = WidenDenseAvx2(rows, src, dst, i, n);
            continue;
        }
        for (int g = 0; g < 256; g += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + g));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i + g), _mm256_cvtepu8_epi16(bytes));
        }
        i += 256;
    }
    return i;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
