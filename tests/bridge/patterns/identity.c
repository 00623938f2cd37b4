/* The locale's identity as a program asks for it: code pages, language and
 * locale identifiers. */
#include "pattern.h"

int main(void) {
    BindNames();
    Clear();
    Say("fix", "GetACP()", "%u", API(GetACP)());
    Clear();
    Say("sys", "GetOEMCP()", "%u", GetOEMCP()); /* the console's code page stays the system's */
    Clear();
    Say("fix", "GetUserDefaultLangID()", "0x%04x", API(GetUserDefaultLangID)());
    Clear();
    Say("fix", "GetSystemDefaultLangID()", "0x%04x", API(GetSystemDefaultLangID)());
    Clear();
    Say("fix", "GetUserDefaultLCID()", "0x%04lx", API(GetUserDefaultLCID)());
    Clear();
    Say("fix", "GetSystemDefaultLCID()", "0x%04lx", API(GetSystemDefaultLCID)());
    Clear();
    Say("fix", "GetThreadLocale()", "0x%04lx", API(GetThreadLocale)());
    /* What a program does with them: the ANSI code page it was told, by
     * number, converts as CP_ACP does. */
    WCHAR byNumber[4] = {0}, byName[4] = {0};
    const int a = API(MultiByteToWideChar)(API(GetACP)(), 0, "\xE4\xF0\xA1", 3, byNumber, 4);
    const int b = API(MultiByteToWideChar)(CP_ACP, 0, "\xE4\xF0\xA1", 3, byName, 4);
    Clear();
    Say("fix", "MultiByteToWideChar(GetACP()) against CP_ACP", "%s",
        a == b && memcmp(byNumber, byName, sizeof byName) == 0 ? "the same" : "different");
    char language[16] = {0};
    Clear();
    const int n = API(GetLocaleInfoA)(API(GetThreadLocale)(), LOCALE_SENGLANGUAGE, language, sizeof language);
    Say("fix", "GetLocaleInfoA(GetThreadLocale(), LOCALE_SENGLANGUAGE)", "%d %s", n, language);
    printf("identity: done\n");
    return 0;
}
