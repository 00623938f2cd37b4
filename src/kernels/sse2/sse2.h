// What the SSE2 kernels share. The library is built for any i686 processor;
// each kernel alone is compiled for SSE2 (MORVALIN_SSE2_KERNEL on the
// function, never a flag for the whole build) and lives in a small header of
// its own in this folder. kernels/dispatch.h calls a kernel only for a call
// long enough to repay the question, and only when ProcessorHasSse2() says
// yes at that call. Every function with the attribute, the helpers that
// a kernel inlines included (an unoptimised build keeps them out of line),
// carries "Sse2" in its name: the test that disassembles the DLL allows SSE
// instructions there and nowhere else.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define MORVALIN_HAVE_SSE2_KERNELS 1
#define MORVALIN_SSE2 __attribute__((target("sse2")))
// A kernel is a call of its own, never folded into a caller built without SSE2.
#define MORVALIN_SSE2_KERNEL __attribute__((target("sse2"), noinline))
// A kernel that reads whole aligned blocks beyond a string's extent (see
// kernels/equal_stretch.h), which the sanitizers would take for faults.
#define MORVALIN_SSE2_SCAN __attribute__((target("sse2"), noinline, no_sanitize("address", "thread")))
#include <emmintrin.h>
#else
#define MORVALIN_HAVE_SSE2_KERNELS 0
#endif
