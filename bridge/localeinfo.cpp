// GetLocaleInfoA: the default locales mean the fixed one; a locale of the
// fixed language goes to morvalin.dll, and what the library refuses by
// design is answered from the fixed locale still; every other locale is the
// system's.
#include "reach.h"

using namespace bridge;

namespace {

constexpr LCTYPE kFlagsAnsweredHere = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;
constexpr int kNumberBytes = sizeof(DWORD);  // what LOCALE_RETURN_NUMBER writes
constexpr int kLocalUnits = 256;             // system strings up to this long need no heap

// A number as LOCALE_RETURN_NUMBER gives it: four bytes, as the system
// writes them, or their count for a size query.
int WriteNumber(DWORD value, LPSTR lpLCData, int cchData) {
    if (cchData == 0) return kNumberBytes;
    if (cchData < kNumberBytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (int i = 0; i < kNumberBytes; ++i) lpLCData[i] = static_cast<CHAR>(value >> (8 * i));
    return kNumberBytes;
}

// The system's Unicode data of the fixed locale, a string converted by
// morvalin.dll's WideCharToMultiByte into the fixed ANSI code page, or a
// number. The system's conventions hold: a buffer too small fails.
int SystemData(LCTYPE type, LPSTR lpLCData, int cchData) {
    const LCID locale = FixedLocale();
    if (type & LOCALE_RETURN_NUMBER) {
        DWORD value = 0;
        if (GetLocaleInfoW(locale, type, reinterpret_cast<LPWSTR>(&value),
                           kNumberBytes / static_cast<int>(sizeof(WCHAR))) == 0)
            return 0;
        return WriteNumber(value, lpLCData, cchData);
    }
    const int units = GetLocaleInfoW(locale, type, nullptr, 0);
    if (units == 0) return 0;
    if (cchData == 0) return units;  // one byte for each unit
    if (cchData < units) return Fail(ERROR_INSUFFICIENT_BUFFER);
    WCHAR local[kLocalUnits];
    WCHAR *text = local;
    if (units > kLocalUnits) {
        text = static_cast<WCHAR *>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(units) * sizeof(WCHAR)));
        if (text == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    const int got = GetLocaleInfoW(locale, type, text, units);
    const int written =
        got > 0 ? MorvalinWideCharToMultiByte(CP_ACP, 0, text, got, lpLCData, cchData, nullptr, nullptr) : 0;
    if (text != local) HeapFree(GetProcessHeap(), 0, text);
    return written;
}

// A question that morvalin.dll refused for `locale`, of the fixed language:
// LOCALE_RETURN_NUMBER, LOCALE_USE_CP_ACP, or a selector that it does not
// hold.
int FixedLocaleAnswer(LCID locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    const LCTYPE held = LCType & ~kFlagsAnsweredHere;
    if (LCType & LOCALE_RETURN_NUMBER) {
        DWORD value = 0;
        if (LibraryNumber(locale, held, value)) return WriteNumber(value, lpLCData, cchData);
        return SystemData(LCType & ~LOCALE_USE_CP_ACP, lpLCData, cchData);
    }
    // The library's strings are in the fixed ANSI code page already, which
    // is all that LOCALE_USE_CP_ACP asks for.
    if (LCType & LOCALE_USE_CP_ACP) {
        const int answer = MorvalinGetLocaleInfoA(locale, LCType & ~LOCALE_USE_CP_ACP, lpLCData, cchData);
        if (answer != 0) return answer;
    }
    return SystemData(LCType & ~LOCALE_USE_CP_ACP, lpLCData, cchData);
}

}  // namespace

extern "C" int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    const LANGID fixed = MorvalinGetUserDefaultLangID();
    const WORD language = PRIMARYLANGID(LANGIDFROMLCID(Locale));
    if (language != LANG_NEUTRAL && language != PRIMARYLANGID(fixed)) {
        if (!ReachesSystem(&SystemGetLocaleInfoA, &::GetLocaleInfoA, &MorvalinGetLocaleInfoA)) return Unreachable();
        return SystemGetLocaleInfoA(Locale, LCType, lpLCData, cchData);
    }
    if (!ReachesLibrary(&MorvalinGetLocaleInfoA, &::GetLocaleInfoA)) return Unreachable();
    // LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_NEUTRAL and the
    // custom defaults: the fixed locale.
    const LCID locale = language == LANG_NEUTRAL ? MAKELCID(fixed, SORT_DEFAULT) : Locale;
    // The library refuses LOCALE_RETURN_NUMBER and LOCALE_USE_CP_ACP by
    // design: those need not be asked of it first.
    if ((LCType & (LOCALE_RETURN_NUMBER | LOCALE_USE_CP_ACP)) == 0) {
        const int answer = MorvalinGetLocaleInfoA(locale, LCType, lpLCData, cchData);
        if (answer != 0) return answer;
    }
    return FixedLocaleAnswer(locale, LCType, lpLCData, cchData);
}
