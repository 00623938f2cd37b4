// Units to bytes through UnicodeReverseMap, the way every path of
// WideCharToMultiByte does it, and the plain search that needs no SSE2.
//
// The map is a copy of AnsiToUnicodeTable, so it holds what that table holds,
// as the static_asserts beside the table in data/char_tables.cpp make sure:
//   kReverseMapEntriesDiffer  no unit occurs twice, so wherever a search finds
//                             a unit, it has found the first entry that holds it;
//   kReverseMapKeepsAscii     units 0 to 127 sit at bytes 0 to 127.
#pragma once

#include "langfunc/services.h"

namespace morvalin {

// What a stretch of units to bytes ended with.
struct UnitsDone {
    int end;           // the element after the last one converted
    bool usedDefault;  // a unit got the default character
    bool ended;        // the terminator was converted
};

// The byte for a unit that the map does not hold. Only the first byte of
// lpDefaultChar counts, and it is read only when it is needed.
inline unsigned char DefaultByte(LPCSTR lpDefaultChar) {
    return lpDefaultChar != nullptr && *lpDefaultChar != 0 ? static_cast<unsigned char>(*lpDefaultChar) : 0x3F;
}

// The byte whose map entry holds unit, if any. Most text is ASCII, whose
// units sit at their own index, so that entry is tried first; the letters of
// code page 1257 sit in its upper half, so the rest is searched from the top
// down. Any order finds the first match by kReverseMapEntriesDiffer.
inline bool FindByte(const WCHAR *map, WCHAR unit, unsigned char &byte) {
    if (unit < 256 && map[unit] == unit) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    for (int b = 255; b >= 0; --b) {
        if (map[b] == unit) {
            byte = static_cast<unsigned char>(b);
            return true;
        }
    }
    return false;
}

// Units i to n-1, one by one: each unit is read before its byte is written,
// so this is the plain answer whatever the buffers share. With toTerminator,
// it stops after U+0000.
inline UnitsDone UnitsToBytes(const WCHAR *map, const WCHAR *src, unsigned char *dst, int i, int n, bool toTerminator,
                              LPCSTR lpDefaultChar) {
    UnitsDone done{i, false, false};
    while (done.end < n) {
        const WCHAR unit = src[done.end];
        unsigned char byte;
        if (!FindByte(map, unit, byte)) {
            byte = DefaultByte(lpDefaultChar);
            done.usedDefault = true;
        }
        dst[done.end++] = byte;
        if (toTerminator && unit == 0) {
            done.ended = true;
            break;
        }
    }
    return done;
}

}  // namespace morvalin
