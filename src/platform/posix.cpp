// The native build of the core, for the sanitizer, fuzzing and thread tests.
#include <sched.h>
#include <stdlib.h>

#include "platform/platform.h"

namespace morvalin {

void *AllocateMapStorage(size_t bytes) { return malloc(bytes); }

void FreeMapStorage(void *storage) { free(storage); }

void YieldThread() { sched_yield(); }

}  // namespace morvalin
