// The hash that lays out WideCharToMultiByte's per-call unit index
// (kernels/unit_index.h). Apart, with nothing of Windows in it, so that the
// table sources can hold AnsiToUnicodeTable against it.
#pragma once

#include <stdint.h>

namespace morvalin {

constexpr int kUnitSlotBits = 9;
constexpr int kUnitSlots = 1 << kUnitSlotBits;

// Multiplicative: the top bits of the product. The multiplier is one that
// gives the 128 upper entries of AnsiToUnicodeTable 128 different slots, found
// by a search over odd multipliers and held by kUnitSlotsDiffer.
constexpr uint32_t UnitSlot(uint32_t unit) { return (unit * 0x007E24D3u) >> (32 - kUnitSlotBits); }

}  // namespace morvalin
