// The native build of the core, for the sanitizer, fuzzing and thread tests.
#include <sched.h>
#include <stdlib.h>

#include "platform/platform.h"

namespace morvalin {

void *AllocateMapStorage(size_t bytes) { return malloc(bytes); }

void FreeMapStorage(void *storage) { free(storage); }

void YieldThread() { sched_yield(); }

bool ProcessorHasSse2() {
#if defined(__x86_64__)
    return true;  // part of the architecture
#elif defined(__i386__)
    return __builtin_cpu_supports("sse2");
#else
    return false;  // no SSE2 kernels are built for other processors
#endif
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");  // also asks whether the system saves the registers
#else
    return false;
#endif
}

}  // namespace morvalin
