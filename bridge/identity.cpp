// The locale's identity, so that a bound program sees one locale: the ANSI
// code page, the default and thread locales, and lstrcmpA and lstrcmpiA in
// the order of the library's CompareStringA.
#include "reach.h"

using namespace bridge;

namespace {

// lstrcmpA and lstrcmpiA: CompareStringA's 1, 2, 3 as -1, 0, 1. A null
// string orders before every other string, the empty one included, and two
// null strings alike, as the system's functions have it.
int CompareStrings(DWORD flags, LPCSTR first, LPCSTR second) {
    if (first == nullptr || second == nullptr) return first == second ? 0 : first == nullptr ? -1 : 1;
    return MorvalinCompareStringA(FixedLocale(), flags, first, -1, second, -1) - CSTR_EQUAL;
}

}  // namespace

extern "C" {

UINT WINAPI GetACP(void) { return FixedAnsiCodePage(); }

LCID WINAPI GetUserDefaultLCID(void) { return FixedLocale(); }

LCID WINAPI GetSystemDefaultLCID(void) { return MAKELCID(MorvalinGetSystemDefaultLangID(), SORT_DEFAULT); }

// The fixed locale until the program sets a thread locale of its own; then
// that one, as the system keeps it.
LCID WINAPI GetThreadLocale(void) { return ProgramSetThreadLocale() ? SystemGetThreadLocale() : FixedLocale(); }

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) { return CompareStrings(0, lpString1, lpString2); }

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    return CompareStrings(NORM_IGNORECASE, lpString1, lpString2);
}

}  // extern "C"
