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

// Reads the string at s to its NUL, then writes table[b] over each byte b
// before the NUL, in ascending order, and returns s. Null where a byte of the
// string could not be read (nothing has been written) or could not be
// written (the bytes before it have been).
extern "C" char *__attribute__((stdcall, regparm(1)))
MapStringInPlace(const unsigned char *table, char *s) asm("_MorvalinMapStringInPlace");

#else

inline char *MapStringInPlace(const unsigned char *table, char *s) {
    unsigned char *p = reinterpret_cast<unsigned char *>(s);
    size_t n = 0;
    while (p[n] != 0) ++n;
    for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
    return s;
}

#endif

}  // namespace morvalin
