// The little that the library asks of the operating system: storage for the
// reverse map and a way to let another thread run while it is being built.
#pragma once

#include <stddef.h>

namespace morvalin {

void *AllocateMapStorage(size_t bytes);  // null when none can be had
void FreeMapStorage(void *storage);
void YieldThread();

}  // namespace morvalin
