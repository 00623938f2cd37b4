// The AVX2 kernel of the case buffers and CharToOemBuffA: every byte through
// a 256-entry table, 32 at a time, for long calls (kernels/dispatch.h). As
// the SSE2 kernel (kernels/sse2/map_bytes.h), it computes the table where
// its ByteRuns (data/byte_runs.h) say that it is a shift; the bytes of the
// look-up run it looks up with vpshufb in delta rows (kernels/avx2/lookup.h)
// built from the table at each call, so that every group costs the same,
// whatever its bytes: no list, no branch on what a group holds.
#pragma once

#include <stdint.h>

#include "data/byte_runs.h"
#include "kernels/avx2/avx2.h"
#include "kernels/byte_map.h"

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// All ones in the lanes whose byte lies in first..last, as InRunSse2 tells.
template <unsigned char kFirst, unsigned char kLast>
MORVALIN_AVX2 inline __m256i InRunAvx2(__m256i bytes) {
    static_assert(kFirst <= kLast && kLast - kFirst < 255, "a run is neither empty nor every byte");
    if constexpr (kFirst == 0x80) {
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(kLast + 1)), bytes);
    } else if constexpr (kLast == 0x7F) {
        return _mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(static_cast<char>(kFirst - 1)));
    } else {
        const __m256i moved = _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x7F - kLast)));
        return _mm256_cmpgt_epi8(moved, _mm256_set1_epi8(static_cast<char>(0x7E - (kLast - kFirst))));
    }
}

// A group of 32 bytes as the runs map them, with the bytes of the look-up
// run as they were.
template <const ByteRuns &kRuns>
MORVALIN_AVX2 inline __m256i ShiftedAvx2(__m256i bytes) {
    static_assert(RunsApart(kRuns), "the kernel adds each shift run's delta where its mask says");
    constexpr ByteRun a = kRuns.shift[0], b = kRuns.shift[1];
    const __m256i inA = InRunAvx2<a.first, a.last>(bytes);
    const __m256i inB = InRunAvx2<b.first, b.last>(bytes);
    if constexpr (a.delta == b.delta) {
        return _mm256_add_epi8(bytes, _mm256_and_si256(_mm256_or_si256(inA, inB), _mm256_set1_epi8(a.delta)));
    } else {
        const __m256i deltas = _mm256_or_si256(_mm256_and_si256(inA, _mm256_set1_epi8(a.delta)),
                                               _mm256_and_si256(inB, _mm256_set1_epi8(b.delta)));
        return _mm256_add_epi8(bytes, deltas);
    }
}

// The operands of InRunAvx2 and ShiftedAvx2 for kRuns, made once and hidden
// from the compiler, which would otherwise make each afresh in a loop short
// of registers: a broadcast on the shuffle ports that the look-ups need,
// where loading it costs nothing of theirs.
struct RunOperandsAvx2 {
    __m256i moveA, overA, moveB, overB, deltaA, deltaB, moveLookUp, overLookUp, first, sixteen;
};

template <const ByteRuns &kRuns>
MORVALIN_AVX2 inline void MakeRunOperandsAvx2(RunOperandsAvx2 &o) {
    constexpr ByteRun a = kRuns.shift[0], b = kRuns.shift[1], l = kRuns.lookUp;
    // byte + move, as a signed byte, is greater than over exactly in the
    // run (InRunSse2 tells why).
    o.moveA = _mm256_set1_epi8(static_cast<char>(0x7F - a.last));
    o.overA = _mm256_set1_epi8(static_cast<char>(0x7E - (a.last - a.first)));
    o.moveB = _mm256_set1_epi8(static_cast<char>(0x7F - b.last));
    o.overB = _mm256_set1_epi8(static_cast<char>(0x7E - (b.last - b.first)));
    o.deltaA = _mm256_set1_epi8(a.delta);
    o.deltaB = _mm256_set1_epi8(b.delta);
    o.moveLookUp = _mm256_set1_epi8(static_cast<char>(0x7F - l.last));
    o.overLookUp = _mm256_set1_epi8(static_cast<char>(0x7E - (l.last - l.first)));
    o.first = _mm256_set1_epi8(static_cast<char>(l.first));
    o.sixteen = _mm256_set1_epi8(16);
    FoldHereAvx2(o.moveA);
    FoldHereAvx2(o.overA);
    FoldHereAvx2(o.moveB);
    FoldHereAvx2(o.overB);
    FoldHereAvx2(o.deltaA);
    FoldHereAvx2(o.deltaB);
    FoldHereAvx2(o.moveLookUp);
    FoldHereAvx2(o.overLookUp);
    FoldHereAvx2(o.first);
    FoldHereAvx2(o.sixteen);
}

MORVALIN_AVX2 inline __m256i InRunAvx2(__m256i bytes, __m256i move, __m256i over) {
    return _mm256_cmpgt_epi8(_mm256_add_epi8(bytes, move), over);
}

MORVALIN_AVX2 inline __m256i ShiftedAvx2(const RunOperandsAvx2 &o, __m256i bytes) {
    const __m256i deltas = _mm256_or_si256(_mm256_and_si256(InRunAvx2(bytes, o.moveA, o.overA), o.deltaA),
                                           _mm256_and_si256(InRunAvx2(bytes, o.moveB, o.overB), o.deltaB));
    return _mm256_add_epi8(bytes, deltas);
}

// Whether a block of 256 bytes holds a byte of the look-up run.
template <const ByteRuns &kRuns>
MORVALIN_AVX2 inline bool HoldsLookUpsAvx2(const unsigned char *s) {
    constexpr ByteRun kLookUp = kRuns.lookUp;
    __m256i any = _mm256_setzero_si256();
    for (int g = 0; g < 256; g += 32)
        any = _mm256_or_si256(
            any, InRunAvx2<kLookUp.first, kLookUp.last>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + g))));
    return !_mm256_testz_si256(any, any);
}

// The look-up run's entries as delta rows in both lanes: row k holds entries
// 16k to 16k + 15 of the run XOR the row before, so that an index i of the
// run, looked up in row k as i - 16k (negative, and 0 from vpshufb, for the
// rows past i's own), gives i's entry as the XOR of all rows.
template <const ByteRuns &kRuns>
struct RunRowsAvx2 {
    static constexpr int kLength = kRuns.lookUp.last - kRuns.lookUp.first + 1;
    static_assert(kLength <= 128, "the rows index the run with bytes of 0 to 127");
    static constexpr int kCount = (kLength + 15) / 16;
    __m256i row[kCount];
};

template <const ByteRuns &kRuns>
MORVALIN_AVX2 inline void MakeRunRowsAvx2(const unsigned char *table, RunRowsAvx2<kRuns> &rows) {
    constexpr int kCount = RunRowsAvx2<kRuns>::kCount;
    // The run's entries, and zeros past its end up to a whole row.
    alignas(16) unsigned char entries[16 * kCount];
    for (int k = 0; k < 16 * kCount; ++k)
        entries[k] = k < RunRowsAvx2<kRuns>::kLength ? table[kRuns.lookUp.first + k] : 0;
    __m128i before = _mm_setzero_si128();
    for (int k = 0; k < kCount; ++k) {
        const __m128i these = _mm_load_si128(reinterpret_cast<const __m128i *>(entries + 16 * k));
        rows.row[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(these, before));
        before = these;
    }
}

// The blocks of 256 bytes from i on that hold no byte of the look-up run
// (ASCII, most letters), only shifted, up to the first that holds one or to
// fewer than 256 bytes; returns where it stopped. Each of the two stretches
// is a call of its own, so that each loop has the registers to itself.
template <const ByteRuns &kRuns>
MORVALIN_AVX2_KERNEL int32_t ShiftStretchAvx2(const unsigned char *src, unsigned char *dst, int32_t i, int32_t n) {
    for (; n - i >= 256 && !HoldsLookUpsAvx2<kRuns>(src + i); i += 256) {
        for (int g = 0; g < 256; g += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i + g));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i + g), ShiftedAvx2<kRuns>(bytes));
        }
    }
    return i;
}

// Groups of 32 bytes from i on through the table, the look-up run's bytes
// from the rows, each group read before it is written: with kToEnd every
// group that fits, otherwise blocks of 256 up to two running that held no
// byte of the run (text with one now and then stays here), or to fewer than
// 256 bytes. Returns where it stopped.
template <const ByteRuns &kRuns, bool kToEnd>
MORVALIN_AVX2_KERNEL int32_t LookUpStretchAvx2(const unsigned char *src, unsigned char *dst, int32_t i, int32_t n,
                                               const unsigned char *table) {
    RunRowsAvx2<kRuns> rows;
    MakeRunRowsAvx2<kRuns>(table, rows);
    RunOperandsAvx2 o;
    MakeRunOperandsAvx2<kRuns>(o);
    __m256i any = _mm256_set1_epi8(-1);  // the look-up run's bytes met in this block so far
    bool quiet = false;                  // the block before held none
    for (; n - i >= 32; i += 32) {
        if (!kToEnd && i % 256 == 0) {
            const bool none = _mm256_testz_si256(any, any);
            if (n - i < 256 || (none && quiet)) break;
            quiet = none;
            any = _mm256_setzero_si256();
        }
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        FoldHereAvx2(bytes);  // loaded once, rather than at each use
        // The run's bytes as indices 0 to its length less one; the others
        // look up a byte of no meaning, which the blend drops.
        __m256i index = _mm256_sub_epi8(bytes, o.first);
        __m256i entry = _mm256_shuffle_epi8(rows.row[0], index);
#pragma GCC unroll 8
        for (int k = 1; k < RunRowsAvx2<kRuns>::kCount; ++k) {
            index = _mm256_subs_epi8(index, o.sixteen);
            entry = _mm256_xor_si256(entry, _mm256_shuffle_epi8(rows.row[k], index));
            FoldHereAvx2(entry);
        }
        const __m256i inRun = InRunAvx2(bytes, o.moveLookUp, o.overLookUp);
        if (!kToEnd) any = _mm256_or_si256(any, inRun);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_blendv_epi8(ShiftedAvx2(o, bytes), entry, inRun));
    }
    return i;
}

// Exactly n bytes (n > 0): blocks of 256 in stretches, shifted only or
// looked up too as their bytes ask, then 32 at a time, and the portable loop
// for the rest. A block is read whole before it is written, and each group
// before it is written, so the same buffer may be source and destination.
// The places that i takes are 256 bytes apart, so a stretch that looks up
// ends at a block's start.
template <const ByteRuns &kRuns>
MORVALIN_AVX2_KERNEL void MapBytesAvx2(const unsigned char *src, unsigned char *dst, int32_t n,
                                       const unsigned char *table) {
    int32_t i = 0;
    while (n - i >= 256) {
        i = ShiftStretchAvx2<kRuns>(src, dst, i, n);
        if (n - i >= 256) i = LookUpStretchAvx2<kRuns, false>(src, dst, i, n, table);
    }
    if (n - i >= 32) i = LookUpStretchAvx2<kRuns, true>(src, dst, i, n, table);
    if (i < n) MapBytes(src + i, dst + i, n - i, table);
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
