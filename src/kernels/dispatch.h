// The one place that decides which kernels a call takes, and the entry
// points through which the services reach them.
//
// A call of fewer than kLongCall elements takes the portable loops and never
// asks the processor: the question costs more than a short call's work. A
// longer call asks afresh, every time (the library keeps no answer), and
// takes the widest instruction set that the processor has and that this
// build has kernels for. A new set is a SimdLevel that AskSimdLevelNow asks
// for before the narrower ones, and a case in each switch below (the
// compiler names any switch that lacks one); the services do not change.
#pragma once

#include <stdint.h>

#include "data/byte_runs.h"
#include "kernels/avx2/avx2.h"
#include "kernels/avx2/equal_stretch.h"
#include "kernels/avx2/map_bytes.h"
#include "kernels/avx2/map_oem.h"
#include "kernels/avx2/narrow.h"
#include "kernels/avx2/widen.h"
#include "kernels/byte_map.h"
#include "kernels/overlap.h"
#include "kernels/sse2/equal_stretch.h"
#include "kernels/sse2/map_bytes.h"
#include "kernels/sse2/narrow.h"
#include "kernels/sse2/sse2.h"
#include "kernels/sse2/widen.h"
#include "kernels/unit_index.h"
#include "kernels/unit_search.h"
#include "kernels/widen.h"
#include "platform/platform.h"
#include "platform/windows_types.h"

namespace morvalin {

// Calls with at least this many elements are long: they may take a SIMD
// kernel, and WideCharToMultiByte builds its per-call index for them.
constexpr int32_t kLongCall = 256;

enum class SimdLevel {
    kNone,  // the portable loops
#if MORVALIN_HAVE_SSE2_KERNELS
    kSse2,
#endif
#if MORVALIN_HAVE_AVX2_KERNELS
    kAvx2,
#endif
};

// Asks the processor, at this moment, for the widest level that it and this
// build have: a question of some nanoseconds, which only a long call repays.
inline SimdLevel AskSimdLevelNow() {
#if MORVALIN_HAVE_AVX2_KERNELS
    if (ProcessorHasAvx2()) return SimdLevel::kAvx2;
#endif
#if MORVALIN_HAVE_SSE2_KERNELS
    if (ProcessorHasSse2()) return SimdLevel::kSse2;
#endif
    return SimdLevel::kNone;
}

// The level that a call of `elements` elements takes: a short call asks
// nothing.
inline SimdLevel SimdLevelFor(int32_t elements) { return elements < kLongCall ? SimdLevel::kNone : AskSimdLevelNow(); }

// Exactly n bytes (n > 0) through a table that kRuns describe (the case
// tables, AnsiToOemTable); src and dst may be the same buffer.
template <const ByteRuns &kRuns>
inline void MapRegularBytes(const unsigned char *src, unsigned char *dst, int32_t n, const unsigned char *table) {
    switch (SimdLevelFor(n)) {
#if MORVALIN_HAVE_AVX2_KERNELS
        case SimdLevel::kAvx2:
            static_assert(FitsMapBytesAvx2(kRuns), "the AVX2 kernel's rows hold the look-up run");
            MapBytesAvx2(kRuns, src, dst, n, table);
            return;
#endif
#if MORVALIN_HAVE_SSE2_KERNELS
        case SimdLevel::kSse2: MapBytesSse2<kRuns>(src, dst, n, table); return;
#endif
        case SimdLevel::kNone: break;
    }
    MapBytes(src, dst, n, table);
}

// OemToCharBuffA: exactly n bytes (n > 0) through OemToAnsiTable, whose
// look-ups are too irregular for the SSE2 kernel (half its upper bytes, the
// box drawing of 866, and 0x0F to 0x15 need one); src and dst may be the
// same buffer.
inline void MapOemBytes(const unsigned char *src, unsigned char *dst, int32_t n, const unsigned char *table) {
#if MORVALIN_HAVE_AVX2_KERNELS
    switch (SimdLevelFor(n)) {
        case SimdLevel::kAvx2: MapOemAvx2(src, dst, n, table); return;
#if MORVALIN_HAVE_SSE2_KERNELS
        case SimdLevel::kSse2:  // slower than the plain loop there
#endif
        case SimdLevel::kNone: break;
    }
#endif
    // A build without the AVX2 kernel asks nothing: no answer would change
    // the loop.
    MapBytes(src, dst, n, table);
}

// MultiByteToWideChar's bulk: bytes 0 to n-1 of a source that the
// destination does not overlap, up to the place it returns, behind which
// fewer than four remain for the caller's byte loop.
inline int WidenCounted(const unsigned char *src, WCHAR *dst, int n) {
    int i = 0;
    switch (SimdLevelFor(n)) {
#if MORVALIN_HAVE_AVX2_KERNELS
        case SimdLevel::kAvx2: i = WidenCountedAvx2(src, dst, n); break;
#endif
#if MORVALIN_HAVE_SSE2_KERNELS
        case SimdLevel::kSse2: i = WidenCountedSse2(src, dst, n); break;
#endif
        case SimdLevel::kNone: break;
    }
    return WidenByFours(src, dst, i, n);
}

// WideCharToMultiByte's units i to n-1 through the index, stopping after
// U+0000 with toTerminator. A counted source comes here whole (i is 0): only
// a terminated one has a first stretch behind it. A kernel stores bytes
// before it reads their units and reads the default character late, so it
// takes only a counted source that shares nothing with the destination; the
// plain loop answers whatever the buffers share.
inline UnitsDone NarrowIndexed(const WCHAR *map, const UnitIndex &index, const WCHAR *src, unsigned char *dst, int i,
                               int n, bool toTerminator, LPCSTR lpDefaultChar) {
    if (!toTerminator) {
        const SimdLevel level = SimdLevelFor(n);
        const size_t extent = static_cast<size_t>(n);
        const bool shared =
            level != SimdLevel::kNone && (Overlap(src, extent * sizeof(WCHAR), dst, extent) ||
                                          (lpDefaultChar != nullptr && Overlap(lpDefaultChar, 1, dst, extent)));
        if (!shared) {
            switch (level) {
#if MORVALIN_HAVE_AVX2_KERNELS
                case SimdLevel::kAvx2: return NarrowCountedAvx2(map, index, src, dst, n, lpDefaultChar);
#endif
#if MORVALIN_HAVE_SSE2_KERNELS
                case SimdLevel::kSse2: return NarrowCountedSse2(map, index, src, dst, n, lpDefaultChar);
#endif
                case SimdLevel::kNone: break;
            }
        }
    }
    return UnitsToBytes(map, &index, src, dst, i, n, toTerminator, lpDefaultChar);
}

// CompareStringA, once a stretch of equal places has gone far enough to ask
// the processor (AskSimdLevelNow, once for the rest of the call, which has many
// stretches): the places from p1 and p2 on, below room, that pass
// (kernels/equal_stretch.h), as far as that level's kernel takes them; the
// caller's byte loop goes on from there. Without a kernel, none.
inline size_t EqualStretch(SimdLevel level, const unsigned char *p1, const unsigned char *p2, size_t room,
                           bool wordSort) {
    switch (level) {
#if MORVALIN_HAVE_AVX2_KERNELS
        case SimdLevel::kAvx2: return EqualStretchAvx2(p1, p2, room, wordSort);
#endif
#if MORVALIN_HAVE_SSE2_KERNELS
        case SimdLevel::kSse2: return EqualStretchSse2(p1, p2, room, wordSort);
#endif
        case SimdLevel::kNone: break;
    }
    return 0;
}

}  // namespace morvalin
