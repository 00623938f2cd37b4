// The index of the reverse map that a long WideCharToMultiByte call builds on
// its own stack: the map's entries 128 to 255 hashed by unit into 512 slots,
// each slot holding the byte (the map index) of the entry that hashes there.
// A unit's byte is still the map entry that holds it; the index only says
// which entry to compare, so a unit found is the map's answer, and a unit
// whose slot names an entry that holds another unit is one that no entry
// holds:
//   kUnitSlotsDiffer         the units of entries 128 to 255 all have slots of
//                            their own (data/unit_slot.h), so no entry hides
//                            another (static_assert in data/char_tables.cpp);
//   kReverseMapKeepsAscii    units below 0x80 sit at their own byte, and no
//                            other entry holds one (see kernels/unit_search.h).
// An empty slot holds 0, whose entry is U+0000, which never equals a unit of
// 0x80 or more. Nothing of the index outlives the call.
#pragma once

#include <stdint.h>

#include "data/unit_slot.h"
#include "kernels/unit_search.h"
#include "platform/windows_types.h"

namespace morvalin {

struct UnitIndex {
    unsigned char byteAt[kUnitSlots];
};

// Word stores rather than a byte loop, and no memset: the DLL has no C
// runtime to call.
inline void BuildUnitIndex(const WCHAR *map, UnitIndex &index) {
    for (int k = 0; k < kUnitSlots; k += 4) {
        const uint32_t zero = 0;
        __builtin_memcpy(index.byteAt + k, &zero, 4);
    }
    for (int b = 128; b < 256; ++b) index.byteAt[UnitSlot(map[b])] = static_cast<unsigned char>(b);
}

// A unit of 0x80 or more: the byte of the one entry that may hold it, and
// whether it does.
inline bool FindUpperByte(const WCHAR *map, const UnitIndex &index, WCHAR unit, unsigned char &byte) {
    byte = index.byteAt[UnitSlot(unit)];
    return map[byte] == unit;
}

inline bool FindByteIndexed(const WCHAR *map, const UnitIndex &index, WCHAR unit, unsigned char &byte) {
    if (unit < 0x80) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    return FindUpperByte(map, index, unit, byte);
}

// The listed places of a block get their bytes through the index; returns
// whether one got the default character.
inline bool LookUpListed(const WCHAR *map, const UnitIndex &index, const WCHAR *s, unsigned char *d,
                         const unsigned char *places, uint32_t listed, LPCSTR lpDefaultChar) {
    bool usedDefault = false;
    for (uint32_t j = 0; j < listed; ++j) {
        const unsigned k = places[j];
        if (!FindUpperByte(map, index, s[k], d[k])) {
            d[k] = DefaultByte(lpDefaultChar);
            usedDefault = true;
        }
    }
    return usedDefault;
}

// The lists of places that a bulk kernel's blocks leave for the index. A
// block's list is looked up after the next block is listed: the list's bytes
// are then long stored, rather than read back from stores still in flight,
// which the processor forwards slowly to narrower loads.
struct PendingLookUps {
    unsigned char lists[2][256 + 8];
    int which;
    const WCHAR *units;    // the pending block's source
    unsigned char *bytes;  // and its destination
    uint32_t listed;

    PendingLookUps(const WCHAR *src, unsigned char *dst) : which(0), units(src), bytes(dst), listed(0) {}

    // Where the block being listed puts its places (256 and 8 more bytes).
    unsigned char *Places() { return lists[which]; }

    // The block at s and d has listed `count` places: the pending block's are
    // looked up, and this one waits. Returns whether one of the pending block's
    // units got the default character.
    bool Push(const WCHAR *map, const UnitIndex &index, const WCHAR *s, unsigned char *d, uint32_t count,
              LPCSTR lpDefaultChar) {
        const bool usedDefault = Flush(map, index, lpDefaultChar);
        units = s;
        bytes = d;
        listed = count;
        which ^= 1;
        return usedDefault;
    }

    // The pending block's places looked up.
    bool Flush(const WCHAR *map, const UnitIndex &index, LPCSTR lpDefaultChar) {
        return LookUpListed(map, index, units, bytes, lists[which ^ 1], listed, lpDefaultChar);
    }
};

// Units i to n-1, one by one: each unit is read before its byte is written,
// and the default character only when it is needed, so this is the plain
// answer whatever the buffers share. A long call, which has built the index,
// looks units up through it; a short one passes none and searches the map.
// With toTerminator, it stops after U+0000.
inline UnitsDone UnitsToBytes(const WCHAR *map, const UnitIndex *index, const WCHAR *src, unsigned char *dst, int i,
                              int n, bool toTerminator, LPCSTR lpDefaultChar) {
    // Pointers rather than an index: 32-bit x86 has few registers, and the
    // loop then keeps all it needs in them.
    const WCHAR *s = src + i;
    const WCHAR *const end = src + n;
    unsigned char *d = dst + i;
    UnitsDone done{0, false, false};
    while (s != end) {
        const WCHAR unit = *s++;
        unsigned char byte;
        if (!(index != nullptr ? FindByteIndexed(map, *index, unit, byte) : FindByte(map, unit, byte))) {
            byte = DefaultByte(lpDefaultChar);
            done.usedDefault = true;
        }
        *d++ = byte;
        if (unit == 0 && toTerminator) {
            done.ended = true;
            break;
        }
    }
    done.end = static_cast<int>(s - src);
    return done;
}

// How a bulk kernel of a counted source ends: the last block's places looked
// up, and the units behind the last block one by one.
inline UnitsDone FinishCounted(const WCHAR *map, const UnitIndex &index, PendingLookUps &pending, const WCHAR *src,
                               unsigned char *dst, int i, int n, bool usedDefault, LPCSTR lpDefaultChar) {
    usedDefault = pending.Flush(map, index, lpDefaultChar) || usedDefault;
    const UnitsDone rest = UnitsToBytes(map, &index, src, dst, i, n, false, lpDefaultChar);
    return UnitsDone{rest.end, usedDefault || rest.usedDefault, false};
}

}  // namespace morvalin
