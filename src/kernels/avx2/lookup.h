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

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
