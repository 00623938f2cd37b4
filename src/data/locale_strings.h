// LocaleStringTable: every string that the Estonian locale reports about
// itself, by LCTYPE, as NUL-terminated code page 1257 bytes. Two dense blocks,
// LCTYPE 1 to 90 and 0x1001 to 0x1014; no other LCTYPE has an entry.
#pragma once

#include <stdint.h>

namespace morvalin {

extern const char *const LocaleStringsFrom0001[90];
extern const char *const LocaleStringsFrom1001[20];

constexpr uint32_t kLocaleIdefaultAnsiCodePage = 0x1004;

// The value stored for lctype, or null when it has no entry. No mask is
// applied: a selector with a flag bit set lies outside both blocks.
inline const char *LookupLocaleString(uint32_t lctype) {
    if (lctype - 1 < 90) return LocaleStringsFrom0001[lctype - 1];
    if (lctype - 0x1001 < 20) return LocaleStringsFrom1001[lctype - 0x1001];
    return nullptr;
}

}  // namespace morvalin
