// Windows: the process heap, SwitchToThread and IsProcessorFeaturePresent,
// all from KERNEL32.dll.
#include <windows.h>

#include "platform/platform.h"

namespace morvalin {

void *AllocateMapStorage(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void FreeMapStorage(void *storage) { HeapFree(GetProcessHeap(), 0, storage); }

void YieldThread() { SwitchToThread(); }

bool ProcessorHasSse2() { return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0; }

}  // namespace morvalin
