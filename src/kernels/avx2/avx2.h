// What the AVX2 kernels share. As with the SSE2 kernels, only the kernels are
// compiled for AVX2 (MORVALIN_AVX2_KERNEL on the function), each in a small
// header of its own in this folder, and kernels/dispatch.h calls one only for
// a long call and only when ProcessorHasAvx2() says yes at that call. Every
// function with the attribute carries "Avx2" in its name: the test that
// disassembles the DLL allows AVX instructions there and nowhere else.
//
// The compiler ends every function that touches the 256-bit registers with
// vzeroupper (so that SSE code after it runs at full speed), and realigns the
// stack of one that keeps 32-byte values there, since the DLL's callers
// promise 4 bytes only; the disassembly test holds both.
//
// A build may leave the kernels out (MORVALIN_AVX2_KERNELS=OFF in CMake,
// which defines MORVALIN_NO_AVX2_KERNELS): the calls then take the SSE2
// kernels at most.
#pragma once

#include <stdint.h>

#if (defined(__i386__) || defined(__x86_64__)) && !defined(MORVALIN_NO_AVX2_KERNELS)
#define MORVALIN_HAVE_AVX2_KERNELS 1
// POPCNT too, which every processor with AVX2 has.
#define MORVALIN_AVX2 __attribute__((target("avx2,popcnt")))
// A kernel is a call of its own, never folded into a caller built without AVX2.
#define MORVALIN_AVX2_KERNEL __attribute__((target("avx2,popcnt"), noinline))
// A kernel that reads whole aligned blocks beyond a string's extent (see
// kernels/equal_stretch.h), which the sanitizers would take for faults.
#define MORVALIN_AVX2_SCAN __attribute__((target("avx2,popcnt"), noinline, no_sanitize("address", "thread")))
#include <immintrin.h>
#else
#define MORVALIN_HAVE_AVX2_KERNELS 0
#endif

#if MORVALIN_HAVE_AVX2_KERNELS

namespace morvalin {

// Makes the compiler hold v in a register at this point and emits nothing.
// Without it, gcc computes all the terms of a long chain of lookups before
// it folds any of them, and on 32-bit x86, with eight vector registers,
// spills every one of them to the stack and reads it back.
MORVALIN_AVX2 inline void FoldHereAvx2(__m256i &v) { __asm__("" : "+x"(v)); }

// The sixteen bytes at p in both 128-bit lanes, for vpshufb, which looks up
// within each lane.
MORVALIN_AVX2 inline __m256i BroadcastRowAvx2(const unsigned char *p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(p)));
}

}  // namespace morvalin

#endif  // MORVALIN_HAVE_AVX2_KERNELS
