// The string form of CharUpperA and CharLowerA: a NUL-terminated string
// converted in place through a table.
//
// The system's functions read the whole string to its NUL before they write
// a byte, and a string that they cannot read or cannot write does not make
// them fault: they stop and return. In the DLL the two passes run under a
// structured exception frame of their own (platform/win32_string_in_place.cpp),
// which takes back only a fault of theirs on the string itself. Natively they
// are the plain loops below, where a fault stays a fault for the sanitizers.
#pragma once

#include <stddef.h>

namespace morvalin {

#if defined(_WIN32)

extern "C" int __cdecl MorvalinMapStringInPlace(unsigned char *s, const unsigned char *table);

// Reads the string at s to its NUL, then writes table[b] over each byte b
// before the NUL, in ascending order. False where a byte of the string could
// not be read (nothing has been written) or could not be written (the bytes
// before it have been).
inline bool MapStringInPlace(unsigned char *s, const unsigned char *table) {
    return MorvalinMapStringInPlace(s, table) != 0;
}

#else

inline bool MapStringInPlace(unsigned char *s, const unsigned char *table) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    for (size_t i = 0; i < n; ++i) s[i] = table[s[i]];
    return true;
}

#endif

}  // namespace morvalin
