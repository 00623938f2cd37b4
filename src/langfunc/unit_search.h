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

// One call's conversion: where it reads and writes, and what it found.
struct UnitRun {
    const WCHAR *src;
    unsigned char *dst;
    LPCSTR lpDefaultChar;
    bool toTerminator;         // a source length of -1: stop after U+0000
    bool usedDefault = false;  // a unit got the default character
    bool ended = false;        // the terminator was converted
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
// so this is the plain answer whatever the buffers share. Returns where it
// stopped.
inline int UnitsToBytes(const WCHAR *map, UnitRun &run, int i, int n) {
    for (; i < n;) {
        const WCHAR unit = run.src[i];
        unsigned char byte;
        if (!FindByte(map, unit, byte)) {
            byte = DefaultByte(run.lpDefaultChar);
            run.usedDefault = true;
        }
        run.dst[i++] = byte;
        if (run.toTerminator && unit == 0) {
            run.ended = true;
            break;
        }
    }
    return i;
}

}  // namespace morvalin
