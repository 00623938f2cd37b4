// What the SSE2 kernels share. The library is built for any i686 processor;
// each kernel alone is compiled for SSE2 (MORVALIN_SSE2 on the function, never
// a flag for the whole build), lives in a small header of its own beside the
// service that calls it, and carries "Sse2" in its name, which the test that
// disassembles the DLL relies on. A service calls a kernel only for a call long
// enough to repay the question, and only when ProcessorHasSse2() says yes at
// that call; everything the kernel inlines must carry the attribute too.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define MORVALIN_HAVE_SSE2_KERNELS 1
#define MORVALIN_SSE2 __attribute__((target("sse2")))
// A kernel is a call of its own, never folded into a caller built without SSE2.
#define MORVALIN_SSE2_KERNEL __attribute__((target("sse2"), noinline))
#include <emmintrin.h>
#else
#define MORVALIN_HAVE_SSE2_KERNELS 0
#endif
