// The loops that the case and OEM services share: every byte through a
// 256-entry table. Byte i of the source is read before byte i of the
// destination is written, so the two may be the same buffer.
#pragma once

#include <stdint.h>

namespace morvalin {

// Each of the four bytes of w through the table, in its own place.
inline uint32_t MapWord(uint32_t w, const unsigned char *table) {
    return static_cast<uint32_t>(table[w & 0xFF]) | static_cast<uint32_t>(table[(w >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(table[(w >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(table[w >> 24]) << 24;
}

// Exactly n bytes (n > 0), NULs included. Eight at a time as two words, both
// read before either is written: one load and one store per four bytes, and
// in place still works as byte by byte. Every byte keeps its place in its
// word, whatever the byte order.
inline void MapBytes(const unsigned char *src, unsigned char *dst, int32_t n, const unsigned char *table) {
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
        uint32_t w0, w1;
        __builtin_memcpy(&w0, src + i, 4);
        __builtin_memcpy(&w1, src + i + 4, 4);
        w0 = MapWord(w0, table);
        w1 = MapWord(w1, table);
        __builtin_memcpy(dst + i, &w0, 4);
        __builtin_memcpy(dst + i + 4, &w1, 4);
    }
    for (; i < n; ++i) dst[i] = table[src[i]];
}

// Up to the source's NUL, which is neither mapped nor written.
inline void MapBytesToNul(const unsigned char *src, unsigned char *dst, const unsigned char *table) {
    for (uint32_t i = 0; src[i] != 0; ++i) dst[i] = table[src[i]];
}

}  // namespace morvalin
