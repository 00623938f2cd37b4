// Windows: the process heap, SwitchToThread and IsProcessorFeaturePresent,
// all from KERNEL32.dll.
#include <windows.h>

#include "platform/platform.h"

namespace morvalin {

void *AllocateMapStorage(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void FreeMapStorage(void *storage) { HeapFree(GetProcessHeap(), 0, storage); }

void YieldThread() { SwitchToThread(); }

bool ProcessorHasSse2() { return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0; }

// About 8 ns; CPUID costs about a microsecond in a virtual machine, too much
// to ask per call. A system that does not know the feature answers no, which
// only leaves the AVX2 kernels out.
bool ProcessorHasAvx2() { return IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE) != 0; }

}  // namespace morvalin
