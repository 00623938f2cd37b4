// A 128-entry byte table looked up 32 bytes at a time with vpshufb, which
// looks up 16 entries within each 128-bit lane. The table is held as eight
// rows of 16 entries, each row stored as its difference (XOR) from the row
// before: an index i of 0 to 127 is looked up in every row with i - 16k,
// which stays 0 to 127 for the rows k up to i's own and turns negative (so
// vpshufb gives 0) for the rows after it, and the XOR of what the rows give
// is then i's own entry. A saturating subtraction keeps a negative index
// negative, so an index of 0x80 or more gives 0.
//
// The rows are built per call on the caller's stack, from the constant table
// they stand for; nothing of them outlives the call.
#pragma once

#include "kernels/avx2/avx2.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

struct alignas(16) DeltaRowsAvx2 {
    unsigned char row[8][16];
};

// Row k of rows from the 16 entries of the table's row k and of its row k-1.
MORVALIN_AVX2 inline void StoreDeltaRowAvx2(DeltaRowsAvx2 &rows, int k, __m128i entries, __m128i before) {
    _mm_store_si128(reinterpret_cast<__m128i *>(rows.row[k]), _mm_xor_si128(entries, before));
}

// 128 entries of a byte table.
MORVALIN_AVX2 inline void MakeDeltaRowsAvx2(const unsigned char *table, DeltaRowsAvx2 &rows) {
    __m128i before = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 16 * k));
        StoreDeltaRowAvx2(rows, k, entries, before);
        before = entries;
    }
}

// The entry of each index of 0 to 127, and 0 for an index of 0x80 or more.
MORVALIN_AVX2 inline __m256i LookUp128Avx2(const DeltaRowsAvx2 &rows, __m256i index) {
    const __m256i sixteen = _mm256_set1_epi8(16);
    __m256i entry = _mm256_shuffle_epi8(BroadcastRowAvx2(rows.row[0]), index);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        index = _mm256_subs_epi8(index, sixteen);
        entry = _mm256_xor_si256(entry, _mm256_shuffle_epi8(BroadcastRowAvx2(rows.row[k]), index));
        FoldHereAvx2(entry);
    }
    return entry;
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
