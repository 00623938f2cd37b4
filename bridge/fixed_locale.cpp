// The numbers that the fixed locale's strings spell, its ANSI code page
// among them, and whether a thread's locale is the program's own.
#include <atomic>

#include "reach.h"

namespace bridge {

namespace {

// The radix of a selector whose value is a number (the LOCALE_I... ones),
// which LOCALE_RETURN_NUMBER may ask for: the language identifiers are
// written in hexadecimal, the others in decimal. 0 for every other selector.
UINT RadixOf(LCTYPE type) {
    switch (type) {
        case LOCALE_ILANGUAGE:
        case LOCALE_IDEFAULTLANGUAGE: return 16;
        case LOCALE_ICOUNTRY:
        case LOCALE_IDEFAULTCOUNTRY:
        case LOCALE_IDEFAULTCODEPAGE:
        case LOCALE_IMEASURE:
        case LOCALE_IDIGITS:
        case LOCALE_ILZERO:
        case LOCALE_ICURRDIGITS:
        case LOCALE_IINTLCURRDIGITS:
        case LOCALE_ICURRENCY:
        case LOCALE_INEGCURR:
        case LOCALE_IDATE:
        case LOCALE_ILDATE:
        case LOCALE_ITIME:
        case LOCALE_ICENTURY:
        case LOCALE_ITLZERO:
        case LOCALE_IDAYLZERO:
        case LOCALE_IMONLZERO:
        case LOCALE_IPOSSIGNPOSN:
        case LOCALE_INEGSIGNPOSN:
        case LOCALE_IPOSSYMPRECEDES:
        case LOCALE_IPOSSEPBYSPACE:
        case LOCALE_INEGSYMPRECEDES:
        case LOCALE_INEGSEPBYSPACE:
        case LOCALE_IDEFAULTANSICODEPAGE:
        case LOCALE_ITIMEMARKPOSN:
        case LOCALE_ICALENDARTYPE:
        case LOCALE_IPAPERSIZE:
        case LOCALE_IOPTIONALCALENDAR:
        case LOCALE_IFIRSTDAYOFWEEK:
        case LOCALE_IFIRSTWEEKOFYEAR:
        case LOCALE_INEGNUMBER:
        case LOCALE_IDEFAULTMACCODEPAGE:
        case LOCALE_IDEFAULTEBCDICCODEPAGE:
        case LOCALE_IDIGITSUBSTITUTION: return 10;
        default: return 0;
    }
}

}  // namespace

bool LibraryNumber(LCID locale, LCTYPE type, DWORD &value) {
    const UINT radix = RadixOf(type);
    char text[16];
    const int length = radix != 0 ? MorvalinGetLocaleInfoA(locale, type, text, sizeof text) : 0;
    if (length < 2 || text[length - 1] != 0) return false;  // no digit, or cut short
    value = 0;
    for (int i = 0; i < length - 1; ++i) {
        const char c = text[i];
        UINT digit = c >= '0' && c <= '9'   ? static_cast<UINT>(c - '0')
                     : c >= 'A' && c <= 'F' ? static_cast<UINT>(c - 'A' + 10)
                                            : radix;
        if (digit >= radix) return false;
        value = value * radix + digit;
    }
    return true;
}

namespace {

// The code page that morvalin.dll's locale strings name, once read: 0 until
// then. Every thread that finds it unread reads it itself and stores the same
// number, so that no first call ever waits for another, which under the
// loader lock (a DllMain that calls the bridge) could wait for ever.
std::atomic<UINT> g_ansiCodePage{0};

UINT ReadAnsiCodePage() {
    if (!ReachesLibrary(&MorvalinGetLocaleInfoA, &::GetLocaleInfoA)) return 0;
    DWORD value = 0;
    return LibraryNumber(FixedLocale(), LOCALE_IDEFAULTANSICODEPAGE, value) ? value : 0;
}

}  // namespace

UINT FixedAnsiCodePage() {
    UINT codePage = g_ansiCodePage.load(std::memory_order_relaxed);
    if (codePage == 0) {
        codePage = ReadAnsiCodePage();
        g_ansiCodePage.store(codePage, std::memory_order_relaxed);
    }
    return codePage;
}

// A thread starts in the user's default locale, and stays there until the
// program calls SetThreadLocale, which the bridge does not take over. So a
// thread locale other than the user's default is the program's; one that
// equals it (SetThreadLocale(LOCALE_USER_DEFAULT) included) is the default,
// which for a bound program is the fixed locale.
bool ProgramSetThreadLocale() {
    if (!ReachesSystem(&SystemGetThreadLocale, &::GetThreadLocale) ||
        !ReachesSystem(&SystemGetUserDefaultLCID, &::GetUserDefaultLCID))
        return false;
    return SystemGetThreadLocale() != SystemGetUserDefaultLCID();
}

}  // namespace bridge
