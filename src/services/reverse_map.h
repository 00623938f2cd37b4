// UnicodeReverseMap, the library's one piece of mutable state: a copy of
// AnsiToUnicodeTable that WideCharToMultiByte builds on its first accepted
// call and searches from then on.
#pragma once

#include "platform/windows_types.h"

namespace morvalin {

// The built map, building it first if need be; exactly one caller builds it,
// the others wait until it is complete. Null when its storage cannot be had:
// the map then stays empty, and a later call tries again.
const WCHAR *AcquireUnicodeReverseMap();

// At unload: returns the storage and leaves the map empty. No call into the
// library may still be running.
void ReleaseUnicodeReverseMap();

}  // namespace morvalin
