// The little that the library asks of the operating system: storage for the
// reverse map, a way to let another thread run while it is being built, and
// whether the processor has SSE2.
#pragma once

#include <stddef.h>

namespace morvalin {

void *AllocateMapStorage(size_t bytes);  // null when none can be had
void FreeMapStorage(void *storage);
void YieldThread();

// Asked afresh at every call that is long enough for an SSE2 kernel: the
// library keeps no flag of its own.
bool ProcessorHasSse2();

}  // namespace morvalin
