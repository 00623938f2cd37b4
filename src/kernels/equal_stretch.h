// What CompareStringA's block scans share (kernels/sse2/equal_stretch.h and
// kernels/avx2/equal_stretch.h): a stretch of places where both strings hold
// the same byte compares as nothing at all, whichever flags the call has,
// since equal bytes have equal weights with and without NORM_IGNORECASE. The
// scans pass such a stretch a block at a time and stop at its first place
// that is not one: a difference, a NUL, or in word sort an ignorable byte
// that the comparison's own step must take (the scans pass an ignorable that
// is followed by a place that passes; the byte loop below passes none).
//
// The read rule. The comparison reads no byte that it could not reach: none
// past a count, none past the first NUL or difference. A scan reads whole
// aligned blocks (16 bytes with SSE2, 32 with AVX2), and it reads a block of
// a string only once a byte of that block is known to be one the comparison
// reaches: every place before it passed. Such a load never leaves the page
// of a byte that the caller handed over, since pages are multiples of the
// block, so it cannot fault; but it reads bytes beyond the string's extent,
// which a sanitizer cannot tell from a fault, so the scans are excluded from
// AddressSanitizer and ThreadSanitizer (MORVALIN_*_SCAN), and tests that put
// the strings flush against a no-access page hold them instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace morvalin {

// Whether a place holding b1 and b2 passes, ignorables aside.
inline bool PassesScan(unsigned char b1, unsigned char b2, bool wordSort) {
    return b1 == b2 && b1 != 0 && !(wordSort && (b1 == 0x27 || b1 == 0x2D));
}

// Places i on (below room) that pass, one by one, until string 1's place i is
// at the start of an aligned block of `block` bytes; returns where it stopped.
inline size_t PassToBlock(const unsigned char *p1, const unsigned char *p2, size_t i, size_t room, bool wordSort,
                          uintptr_t block) {
    while ((reinterpret_cast<uintptr_t>(p1 + i) & (block - 1)) != 0 && i != room && PassesScan(p1[i], p2[i], wordSort))
        ++i;
    return i;
}

}  // namespace morvalin
