// The AVX2 kernel of OemToCharBuffA: every byte through OemToAnsiTable, 32
// at a time, for long calls (kernels/dispatch.h). The table's upper half is
// looked up by vpshufb (kernels/avx2/lookup.h); of its lower half only bytes
// 0x00 to 0x1F can differ from themselves (kOemToAnsiKeepsPrintableAscii in
// data/char_tables.cpp), so that half takes a correction from two rows.
// Both are built from the table on the stack at each call.
#pragma once

#include <stdint.h>

#include "kernels/avx2/avx2.h"
#include "kernels/avx2/lookup.h"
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

// Exactly n bytes (n > 0), 32 at a time, then the portable loop for the
// rest. Each group is read before it is written, so the same buffer may be
// source and destination.
MORVALIN_AVX2_KERNEL inline void MapOemAvx2(const unsigned char *src, unsigned char *dst, int32_t n,
                                            const unsigned char *table) {
    DeltaRowsAvx2 upper;
    MakeDeltaRowsAvx2(table + 128, upper);
    LowCorrectionsAvx2 low;
    MakeLowCorrectionsAvx2(table, low);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i sixteen = _mm256_set1_epi8(16);
    int32_t i = 0;
    for (; n - i >= 32; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        // Bytes from 0x80 up as indices 0 to 127 of the upper half; the
        // others negative, so that they look up nothing there.
        const __m256i high = LookUp128Avx2(upper, _mm256_xor_si256(bytes, top));
        // Bytes 0 to 31 find their correction; from 32 up the rows cancel,
        // and bytes from 0x80 up are negative indices, which find 0.
        const __m256i second = _mm256_subs_epi8(bytes, sixteen);
        __m256i correction = _mm256_shuffle_epi8(BroadcastRowAvx2(low.row[0]), bytes);
        correction = _mm256_xor_si256(correction, _mm256_shuffle_epi8(BroadcastRowAvx2(low.row[1]), second));
        correction = _mm256_xor_si256(
            correction, _mm256_shuffle_epi8(BroadcastRowAvx2(low.row[2]), _mm256_subs_epi8(second, sixteen)));
        const __m256i mapped = _mm256_blendv_epi8(_mm256_xor_si256(bytes, correction), high, bytes);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), mapped);
    }
    if (i < n) MapBytes(src + i, dst + i, n - i, table);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
