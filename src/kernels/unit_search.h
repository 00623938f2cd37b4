// Looking units up in UnicodeReverseMap, the way every path of
// WideCharToMultiByte does it, and the plain search that needs no SSE2.
//
// The map is a copy of AnsiToUnicodeTable, so it holds what that table holds,
// as the static_asserts beside the table in data/char_tables.cpp make sure:
//   kReverseMapEntriesDiffer  no unit occurs twice, so wherever a search finds
//                             a unit, it has found the first entry that holds it;
//   kReverseMapKeepsAscii     units 0 to 127 sit at bytes 0 to 127;
// and AnsiUnicodeSpans, derived from the same table, cover every entry of
// 0x80 or more (kSpansCoverUpperEntries).
#pragma once

#include <stdint.h>

#include "data/char_tables.h"
#include "platform/windows_types.h"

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
// units sit at their own index, so that entry is tried first; a unit outside
// AnsiUnicodeSpans is held by no entry, so it costs no search (most text in
// other scripts is that); the letters of
// code page 1257 sit in its upper half, so the rest is searched from the top
// down, four entries a step: each pair of units is one 32-bit word, and a
// word that holds the unit has a 16-bit half of zero once the unit is xored
// away. That test can also fire for a half above a zero one, never without a
// zero, so the four entries are then compared one by one. Any order finds the
// first match by kReverseMapEntriesDiffer.
inline bool FindByte(const WCHAR *map, WCHAR unit, unsigned char &byte) {
    if (unit < 256 && map[unit] == unit) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    if (!MayBeInAnsiUnicodeSpans(unit)) return false;
    const uint32_t pattern = static_cast<uint32_t>(unit) * 0x00010001u;
    for (int b = 252; b >= 0; b -= 4) {
        uint32_t low, high;
        __builtin_memcpy(&low, map + b, 4);
        __builtin_memcpy(&high, map + b + 2, 4);
        low ^= pattern;
        high ^= pattern;
        if ((((low - 0x00010001u) & ~low) | ((high - 0x00010001u) & ~high)) & 0x80008000u) {
            for (int k = b + 3; k >= b; --k) {
                if (map[k] == unit) {
                    byte = static_cast<unsigned char>(k);
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace morvalin
