// The fixed locale's ANSI code page, and whether a thread's locale is the
// program's own.
#include <atomic>

#include "reach.h"

namespace bridge {

namespace {

// The code page that morvalin.dll's locale strings name, once read: 0 until
// then. Every thread that finds it unread reads it itself and stores the same
// number, so that no first call ever waits for another, which under the
// loader lock (a DllMain that calls the bridge) could wait for ever.
std::atomic<UINT> g_ansiCodePage{0};

UINT ReadAnsiCodePage() {
    if (!ReachesLibrary(&MorvalinGetLocaleInfoA, &::GetLocaleInfoA)) return 0;
    char text[16];
    const int length = MorvalinGetLocaleInfoA(FixedLocale(), LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text);
    UINT value = 0;
    for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<UINT>(text[i] - '0');
    return value;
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
