// Whether two extents of memory share a byte. A fast path that reads a group
// of source elements before it writes their results, or writes results before
// it reads the source again, answers differently from the element-by-element
// reading when the destination lies over the source; the services take their
// plain loops then.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace morvalin {

// Compared as addresses, which is defined for pointers into different
// objects; an extent that the caller hands in is valid memory, so its end
// does not wrap.
inline bool Overlap(const void *a, size_t aBytes, const void *b, size_t bBytes) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y + bBytes && y < x + aBytes;
}

}  // namespace morvalin
