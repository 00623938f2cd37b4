// The AVX2 kernel of OemToCharBuffA: every byte through OemToAnsiTable, 32
// at a time, for long calls (kernels/dispatch.h). Of the table's upper
// half, bytes 0x80 to 0xAF take one shift (kOemToAnsiShiftsTheCapitals in
// data/char_tables.cpp) and 0xB0 to 0xFF are looked up by vpshufb in delta
// rows (kernels/avx2/lookup.h); of its lower half only bytes 0x00 to 0x1F
// can differ from themselves (kOemToAnsiKeepsPrintableAscii), so that half
// takes a correction from two rows. Both are built from the table on the
// stack at each call.
#pragma once

#include <stdint.h>

#include "kernels/avx2/avx2.h"
#include "kernels/byte_map.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// The first 32 bytes of the lower half as corrections (entry XOR byte) in
// the three delta rows that cancel out from byte 32 on: row 0, row 1, and
// row 1 again.
struct LowCorrectionsAvx2 {
    alignas(16) unsigned char row[3][16];
};

MORVALIN_AVX2 inline void MakeLowCorrectionsAvx2(const unsigned char *table, LowCorrectionsAvx2 &rows) {
    const __m128i bytes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i first = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table)), bytes);
    const __m128i second = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 16)),
                                         _mm_add_epi8(bytes, _mm_set1_epi8(16)));
    _mm_store_si128(reinterpret_cast<__m128i *>(rows.row[0]), first);
    _mm_store_si128(reinterpret_cast<__m128i *>(rows.row[1]), _mm_xor_si128(first, second));
    _mm_store_si128(reinterpret_cast<__m128i *>(rows.row[2]), second);
}

// The rows in both lanes, and the kernel's constants, made once a call and
// hidden from the compiler, which would otherwise make the constants afresh
// in the loop (a broadcast, on the shuffle ports that the look-ups need).
struct alignas(32) OemLanesAvx2 {
    __m256i box[5];  // delta rows of entries 0xB0 to 0xFF
    __m256i low[3];
    __m256i boxFirst, sixteen, moveBox, overBox, moveShift, overShift, shift;
};

MORVALIN_AVX2 inline void MakeOemLanesAvx2(const unsigned char *table, OemLanesAvx2 &lanes) {
    LowCorrectionsAvx2 low;
    MakeLowCorrectionsAvx2(table, low);
    __m128i before = _mm_setzero_si128();
    for (int k = 0; k < 5; ++k) {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 0xB0 + 16 * k));
        lanes.box[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(entries, before));
        before = entries;
    }
    for (int k = 0; k < 3; ++k) lanes.low[k] = BroadcastRowAvx2(low.row[k]);
    lanes.boxFirst = _mm256_set1_epi8(static_cast<char>(0xB0));
    lanes.sixteen = _mm256_set1_epi8(16);
    // byte + move is greater than over, as signed bytes, exactly in a run
    // (InRunSse2 tells why): 0xB0 to 0xFF, and 0x80 to 0xAF.
    lanes.moveBox = _mm256_set1_epi8(static_cast<char>(0x7F - 0xFF));
    lanes.overBox = _mm256_set1_epi8(static_cast<char>(0x7E - (0xFF - 0xB0)));
    lanes.moveShift = _mm256_set1_epi8(static_cast<char>(0x7F - 0xAF));
    lanes.overShift = _mm256_set1_epi8(static_cast<char>(0x7E - (0xAF - 0x80)));
    lanes.shift = _mm256_set1_epi8(static_cast<char>(table[0x80] - 0x80));
    FoldHereAvx2(lanes.boxFirst);
    FoldHereAvx2(lanes.sixteen);
    FoldHereAvx2(lanes.moveBox);
    FoldHereAvx2(lanes.overBox);
    FoldHereAvx2(lanes.moveShift);
    FoldHereAvx2(lanes.overShift);
    FoldHereAvx2(lanes.shift);
}

// A group of 32 bytes at s through the table into d: bytes 0x80 to 0xAF by
// their shift (kOemToAnsiShiftsTheCapitals), 0xB0 to 0xFF from the rows,
// and the lower half by its corrections.
MORVALIN_AVX2 __attribute__((always_inline)) inline void MapOemGroupAvx2(const OemLanesAvx2 &rows,
                                                                         const unsigned char *s, unsigned char *d) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    FoldHereAvx2(bytes);
    // Bytes from 0xB0 up as indices 0 to 79; the others look up a byte of no
    // meaning, which the blend drops.
    __m256i index = _mm256_sub_epi8(bytes, rows.boxFirst);
    __m256i box = _mm256_shuffle_epi8(rows.box[0], index);
#pragma GCC unroll 5
    for (int k = 1; k < 5; ++k) {
        index = _mm256_subs_epi8(index, rows.sixteen);
        box = _mm256_xor_si256(box, _mm256_shuffle_epi8(rows.box[k], index));
        FoldHereAvx2(box);
    }
    // Bytes 0 to 31 find their correction; from 32 up the rows cancel,
    // and bytes from 0x80 up are negative indices, which find 0.
    const __m256i second = _mm256_subs_epi8(bytes, rows.sixteen);
    __m256i correction = _mm256_shuffle_epi8(rows.low[0], bytes);
    correction = _mm256_xor_si256(correction, _mm256_shuffle_epi8(rows.low[1], second));
    correction = _mm256_xor_si256(correction, _mm256_shuffle_epi8(rows.low[2], _mm256_subs_epi8(second, rows.sixteen)));
    const __m256i inShift = _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, rows.moveShift), rows.overShift);
    const __m256i plain = _mm256_add_epi8(_mm256_xor_si256(bytes, correction), _mm256_and_si256(inShift, rows.shift));
    const __m256i inBox = _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, rows.moveBox), rows.overBox);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), _mm256_blendv_epi8(plain, box, inBox));
}

// Exactly n bytes (n > 0), 32 at a time, then the portable loop for the
// rest. Each group is read before it is written, so the same buffer may be
// source and destination.
MORVALIN_AVX2_KERNEL inline void MapOemAvx2(const unsigned char *src, unsigned char *dst, int32_t n,
                                            const unsigned char *table) {
    OemLanesAvx2 rows;
    MakeOemLanesAvx2(table, rows);
    int32_t i = 0;
    for (; n - i >= 32; i += 32) MapOemGroupAvx2(rows, src + i, dst + i);
    if (i < n) MapBytes(src + i, dst + i, n - i, table);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
