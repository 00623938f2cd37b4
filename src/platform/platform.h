// The little that the library asks of the operating system: storage for the
// reverse map, a way to let another thread run while it is being built, and
// whether the processor has SSE2 and AVX2.
#pragma once

#include <stddef.h>

namespace morvalin {

void *AllocateMapStorage(size_t bytes);  // null when none can be had
void FreeMapStorage(void *storage);
void YieldThread();

// Asked afresh at every call that is long enough for a kernel (AVX2 first,
// then SSE2): the library keeps no flag of its own. AVX2 is yes only where
// the system also saves the 256-bit registers.
bool ProcessorHasSse2();
bool ProcessorHasAvx2();

}  // namespace morvalin
