/* A thread locale set by the program: from then on the thread's locale and
 * CP_THREAD_ACP are the system's, in that thread only; the ANSI code page
 * and the default locales stay fixed. */
#include "pattern.h"

static void State(const char *when, const char *threadTag) {
    char what[160];
    WCHAR units[8] = {0};
    snprintf(what, sizeof what, "%s: GetThreadLocale()", when);
    Clear();
    Say(threadTag, what, "0x%04lx", API(GetThreadLocale)());
    snprintf(what, sizeof what, "%s: MultiByteToWideChar(CP_THREAD_ACP, c0e080)", when);
    Clear();
    int n = API(MultiByteToWideChar)(CP_THREAD_ACP, 0, "\xC0\xE0\x80", 3, units, 8);
    Say(threadTag, what, "%d out=%s", n, Units(units, n));
    char bytes[8] = {0};
    const WCHAR cyrillic[] = {0x0410, 0x0430, 0x0104};
    snprintf(what, sizeof what, "%s: WideCharToMultiByte(CP_THREAD_ACP, 0410 0430 0104)", when);
    Clear();
    n = API(WideCharToMultiByte)(CP_THREAD_ACP, 0, cyrillic, 3, bytes, 8, NULL, NULL);
    Say(threadTag, what, "%d out=%s", n, Bytes(bytes, n));
    snprintf(what, sizeof what, "%s: MultiByteToWideChar(CP_ACP, c0e080)", when);
    Clear();
    n = API(MultiByteToWideChar)(CP_ACP, 0, "\xC0\xE0\x80", 3, units, 8);
    Say("fix", what, "%d out=%s", n, Units(units, n));
    snprintf(what, sizeof what, "%s: GetACP(), GetUserDefaultLCID()", when);
    Clear();
    Say("fix", what, "%u 0x%04lx", API(GetACP)(), API(GetUserDefaultLCID)());
    char language[32] = {0};
    snprintf(what, sizeof what, "%s: GetLocaleInfoA(GetThreadLocale(), LOCALE_SENGLANGUAGE)", when);
    Clear();
    n = API(GetLocaleInfoA)(API(GetThreadLocale)(), LOCALE_SENGLANGUAGE, language, sizeof language);
    Say(threadTag, what, "%d %s", n, language);
}

static DWORD WINAPI OtherThread(void *unused) {
    (void)unused;
    State("another thread", "fix");
    return 0;
}

int main(void) {
    BindNames();
    State("at the start", "fix");
    Clear();
    Say("sys", "SetThreadLocale(0x0419)", "%d", SetThreadLocale(0x0419));
    State("after SetThreadLocale(0x0419)", "sys");
    HANDLE thread = CreateThread(NULL, 0, OtherThread, NULL, 0, NULL);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    Clear();
    Say("sys", "SetThreadLocale(0x0425)", "%d", SetThreadLocale(0x0425));
    State("after SetThreadLocale(0x0425)", "sys");
    Clear();
    Say("sys", "SetThreadLocale(LOCALE_USER_DEFAULT)", "%d", SetThreadLocale(LOCALE_USER_DEFAULT));
    State("after SetThreadLocale(LOCALE_USER_DEFAULT)", "fix");
    printf("thread_locale: done\n");
    return 0;
}
