// The AVX2 kernel of the case buffers and CharToOemBuffA: every byte through
// a 256-entry table, 32 at a time, for long calls (kernels/dispatch.h). As
// the SSE2 kernel (kernels/sse2/map_bytes.h), it computes the table where
// its ByteRuns (data/byte_runs.h) say that it is a shift; the bytes of the
// look-up run it looks up with vpshufb in delta rows (kernels/avx2/lookup.h)
// built from the table at each call, so that every group costs the same,
// whatever its bytes: no list, no branch on what a group holds. The runs
// are operands made at the call, so one kernel serves the three tables.
#pragma once

#include <stdint.h>

#include "data/byte_runs.h"
#include "kernels/avx2/avx2.h"
#include "kernels/byte_map.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// The rows that a look-up run takes, 16 entries a row.
constexpr int kRunRowsAvx2 = 4;

// Whether the kernel takes a table of these runs: a look-up run that its
// rows hold, and shift runs that lie apart from it and from each other.
constexpr bool FitsMapBytesAvx2(const ByteRuns &runs) {
    return RunsApart(runs) && runs.lookUp.last - runs.lookUp.first < 16 * kRunRowsAvx2;
}

// What the kernel needs of a table and its runs, made once a call. The
// operands are hidden from the compiler, which would otherwise make each
// afresh in a loop short of registers: a broadcast on the shuffle ports that
// the look-ups need, where loading it costs nothing of theirs.
struct alignas(32) RunMapAvx2 {
    // The look-up run's entries as delta rows in both lanes: row k holds
    // entries 16k to 16k + 15 of the run XOR the row before, so that an
    // index i of the run, looked up in row k as i - 16k (negative, and 0
    // from vpshufb, for the rows past i's own), gives i's entry as the XOR
    // of all rows.
    __m256i row[kRunRowsAvx2];
    // byte + move, as a signed byte, is greater than over exactly in a run
    // (InRunSse2 tells why): the two shift runs and the look-up run.
    __m256i moveA, overA, moveB, overB, moveLookUp, overLookUp;
    __m256i deltaA, deltaB, first, sixteen;
};

MORVALIN_AVX2 inline void MakeRunTestAvx2(const ByteRun &run, __m256i &move, __m256i &over) {
    move = _mm256_set1_epi8(static_cast<char>(0x7F - run.last));
    over = _mm256_set1_epi8(static_cast<char>(0x7E - (run.last - run.first)));
    FoldHereAvx2(move);
    FoldHereAvx2(over);
}

MORVALIN_AVX2 inline void MakeRunMapAvx2(const ByteRuns &runs, const unsigned char *table, RunMapAvx2 &m) {
    // The run's entries, and zeros past its end up to the last row's.
    alignas(16) unsigned char entries[16 * kRunRowsAvx2];
    const int length = runs.lookUp.last - runs.lookUp.first + 1;
    for (int k = 0; k < 16 * kRunRowsAvx2; ++k) entries[k] = k < length ? table[runs.lookUp.first + k] : 0;
    __m128i before = _mm_setzero_si128();
    for (int k = 0; k < kRunRowsAvx2; ++k) {
        const __m128i these = _mm_load_si128(reinterpret_cast<const __m128i *>(entries + 16 * k));
        m.row[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(these, before));
        before = these;
    }
    MakeRunTestAvx2(runs.shift[0], m.moveA, m.overA);
    MakeRunTestAvx2(runs.shift[1], m.moveB, m.overB);
    MakeRunTestAvx2(runs.lookUp, m.moveLookUp, m.overLookUp);
    m.deltaA = _mm256_set1_epi8(runs.shift[0].delta);
    m.deltaB = _mm256_set1_epi8(runs.shift[1].delta);
    m.first = _mm256_set1_epi8(static_cast<char>(runs.lookUp.first));
    m.sixteen = _mm256_set1_epi8(16);
    FoldHereAvx2(m.deltaA);
    FoldHereAvx2(m.deltaB);
    FoldHereAvx2(m.first);
    FoldHereAvx2(m.sixteen);
}

MORVALIN_AVX2 inline __m256i InRunAvx2(__m256i bytes, __m256i move, __m256i over) {
    return _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, move), over);
}

// A group of 32 bytes as the shift runs map them, with the bytes of the
// look-up run as they were.
MORVALIN_AVX2 inline __m256i ShiftedAvx2(const RunMapAvx2 &m, __m256i bytes) {
    const __m256i deltas = _mm256_or_si256(_mm256_and_si256(InRunAvx2(bytes, m.moveA, m.overA), m.deltaA),
                                           _mm256_and_si256(InRunAvx2(bytes, m.moveB, m.overB), m.deltaB));
    return _mm256_add_epi8(bytes, deltas);
}

// Whether a block of 256 bytes holds a byte of the look-up run.
MORVALIN_AVX2 inline bool HoldsLookUpsAvx2(const RunMapAvx2 &m, const unsigned char *s) {
    __m256i any = _mm256_setzero_si256();
    for (int g = 0; g < 256; g += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g));
        any = _mm256_or_si256(any, InRunAvx2(bytes, m.moveLookUp, m.overLookUp));
    }
    return !_mm256_testz_si256(any, any);
}

// The blocks of 256 bytes from i on that hold no byte of the look-up run
// (ASCII, most letters), only shifted, up to the first that holds one or to
// fewer than 256 bytes; returns where it stopped. Each of the two stretches
// is a call of its own, so that each loop has the registers to itself.
MORVALIN_AVX2_KERNEL inline int32_t ShiftStretchAvx2(const ByteRuns &runs, const unsigned char *src, unsigned char *dst,
                                                     int32_t i, int32_t n, const unsigned char *table) {
    RunMapAvx2 m;
    MakeRunMapAvx2(runs, table, m);
    for (; n - i >= 256 && !HoldsLookUpsAvx2(m, src + i); i += 256) {
        for (int g = 0; g < 256; g += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i + g));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i + g), ShiftedAvx2(m, bytes));
        }
    }
    return i;
}

// Groups of 32 bytes from i on through the table, the look-up run's bytes
// from the rows, each group read before it is written: blocks of 256 up to
// two running that held no byte of the run (text with one now and then
// stays here), and the groups behind the last block. Returns where it
// stopped: at a block's start, or fewer than 32 bytes from the end.
MORVALIN_AVX2_KERNEL inline int32_t LookUpStretchAvx2(const ByteRuns &runs, const unsigned char *src,
                                                      unsigned char *dst, int32_t i, int32_t n,
                                                      const unsigned char *table) {
    RunMapAvx2 m;
    MakeRunMapAvx2(runs, table, m);
    __m256i any = _mm256_set1_epi8(-1);  // the look-up run's bytes met in this block so far
    bool quiet = false;                  // the block before held none
    for (; n - i >= 32; i += 32) {
        if (i % 256 == 0 && n - i >= 256) {
            const bool none = _mm256_testz_si256(any, any);
            if (none && quiet) break;
            quiet = none;
            any = _mm256_setzero_si256();
        }
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        FoldHereAvx2(bytes);  // loaded once, rather than at each use
        // The run's bytes as indices 0 to its length less one; the others
        // look up a byte of no meaning, which the blend drops.
        __m256i index = _mm256_sub_epi8(bytes, m.first);
        __m256i entry = _mm256_shuffle_epi8(m.row[0], index);
#pragma GCC unroll 4
        for (int k = 1; k < kRunRowsAvx2; ++k) {
            index = _mm256_subs_epi8(index, m.sixteen);
            entry = _mm256_xor_si256(entry, _mm256_shuffle_epi8(m.row[k], index));
            FoldHereAvx2(entry);
        }
        const __m256i inRun = InRunAvx2(bytes, m.moveLookUp, m.overLookUp);
        any = _mm256_or_si256(any, inRun);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_blendv_epi8(ShiftedAvx2(m, bytes), entry, inRun));
    }
    return i;
}

// Exactly n bytes (n > 0) of a table whose runs FitsMapBytesAvx2: blocks of
// 256 in stretches, shifted only or looked up too as their bytes ask, then
// the groups of 32 behind them, and the portable loop for the rest. A block
// is read whole before it is written, and each group before it is written,
// so the same buffer may be source and destination.
MORVALIN_AVX2_KERNEL inline void MapBytesAvx2(const ByteRuns &runs, const unsigned char *src, unsigned char *dst,
                                              int32_t n, const unsigned char *table) {
    int32_t i = 0;
    while (n - i >= 256) {
        i = ShiftStretchAvx2(runs, src, dst, i, n, table);
        if (n - i >= 256) i = LookUpStretchAvx2(runs, src, dst, i, n, table);
    }
    if (n - i >= 32) i = LookUpStretchAvx2(runs, src, dst, i, n, table);
    if (i < n) MapBytes(src + i, dst + i, n - i, table);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
