/* GetLocaleInfoA for the default locales, for the fixed language and for
 * others: strings, numbers (LOCALE_RETURN_NUMBER), the code page flag, and
 * selectors that morvalin.dll does not hold. */
#include "pattern.h"

static void Ask(const char *tag, LCID locale, LCTYPE type, int room) {
    char data[300];
    char what[128];
    memset(data, 0x55, sizeof data);
    snprintf(what, sizeof what, "GetLocaleInfoA(locale=0x%04lx type=0x%08lx room=%d)", locale, type, room);
    Clear();
    const int n = API(GetLocaleInfoA)(locale, type, room > 0 ? data : NULL, room);
    if (type & LOCALE_RETURN_NUMBER)
        Say(tag, what, "%d number=%lu", n, n == 4 && room >= 4 ? *(DWORD *)data : 0);
    else
        Say(tag, what, "%d out=%s", n, Bytes(data, n > 0 && room > 0 ? n : 0));
}

int main(void) {
    BindNames();
    const LCID defaults[] = {LOCALE_USER_DEFAULT,   LOCALE_SYSTEM_DEFAULT,     LOCALE_NEUTRAL,
                             LOCALE_CUSTOM_DEFAULT, LOCALE_CUSTOM_UNSPECIFIED, LOCALE_CUSTOM_UI_DEFAULT};
    /* The default locales are the fixed one: the library's strings. */
    for (int i = 0; i < 6; ++i) {
        Ask("fix", defaults[i], LOCALE_SDAYNAME1, 100);
        Ask("fix", defaults[i], LOCALE_IDEFAULTANSICODEPAGE, 100);
    }
    Ask("fix", LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE | LOCALE_NOUSEROVERRIDE, 100);
    Ask("fix", LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, 0);
    Ask("fix", LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1, 4); /* the library's rule: filled to its size */

    /* A locale of the fixed language: morvalin.dll's answers, as they are. */
    const LCID estonian[] = {0x0425, 0x0025, 0x10425};
    for (int i = 0; i < 3; ++i) {
        Ask("lib", estonian[i], LOCALE_SDAYNAME1, 100);
        Ask("lib", estonian[i], LOCALE_SDAYNAME1, -1);
        Ask("lib", estonian[i], LOCALE_SDAYNAME1, 4);
        Ask("lib", estonian[i], LOCALE_FONTSIGNATURE, 100);
    }

    /* What the library refuses by design, answered from the fixed locale:
     * numbers parsed from its strings, in the system's conventions. */
    const LCID fixed[] = {LOCALE_USER_DEFAULT, 0x0425};
    for (int i = 0; i < 2; ++i) {
        Ask("fix", fixed[i], LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, 4);
        Ask("fix", fixed[i], LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, 4);
        Ask("fix", fixed[i], LOCALE_IDEFAULTLANGUAGE | LOCALE_RETURN_NUMBER | LOCALE_NOUSEROVERRIDE, 4);
        Ask("fix", fixed[i], LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER, 4);
        Ask("fix", fixed[i], LOCALE_IDEFAULTMACCODEPAGE | LOCALE_RETURN_NUMBER | LOCALE_USE_CP_ACP, 4);
        Ask("fix", fixed[i], LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, 0);
        Ask("fix", fixed[i], LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, 2);
        Ask("fix", fixed[i], LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, -1);
        Ask("fix", fixed[i], LOCALE_SDAYNAME1 | LOCALE_RETURN_NUMBER, 4);
        Ask("fix", fixed[i], LOCALE_SDAYNAME1 | LOCALE_USE_CP_ACP, 100);
        /* Not held by the library: the system's Unicode data of 0x0425, in
         * the fixed code page. */
        Ask("fix", fixed[i], LOCALE_SNAME, 100);
        Ask("fix", fixed[i], LOCALE_SNAME, 0);
        Ask("fix", fixed[i], LOCALE_SNAME, 3);
        Ask("fix", fixed[i], LOCALE_IGEOID | LOCALE_RETURN_NUMBER, 4);
        Ask("fix", fixed[i], 0x12345, 100);
    }

    /* Any other explicit locale: the system's, as it is. */
    const LCID others[] = {0x0409, LOCALE_INVARIANT, 0x0419, 0x0407};
    for (int i = 0; i < 4; ++i) {
        Ask("sys", others[i], LOCALE_SDAYNAME1, 100);
        Ask("sys", others[i], LOCALE_SDAYNAME1, 3);
        Ask("sys", others[i], LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, 4);
        Ask("sys", others[i], LOCALE_SNAME, 100);
    }
    printf("locale_info: done\n");
    return 0;
}
