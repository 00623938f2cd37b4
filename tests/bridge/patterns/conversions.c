/* The conversions in every kind of code page: the fixed ANSI code page by
 * its three names, and those that stay the system's, with flags and errors. */
#include "pattern.h"

/* Converts, prints, and leaves the units in `units` (600 of them). */
static int Convert(const char *tag, UINT codePage, DWORD flags, const char *bytes, int count, int room, WCHAR *units) {
    char what[1400];
    snprintf(what, sizeof what, "MultiByteToWideChar(cp=%u flags=0x%lx in=%s count=%d room=%d)", codePage, flags,
             Bytes(bytes, count == -1 ? (int)strlen(bytes) + 1 : count), count, room);
    Clear();
    const int n = API(MultiByteToWideChar)(codePage, flags, bytes, count, units, room);
    Say(tag, what, "%d out=%s", n, Units(units, n > 0 && room > 0 ? n : 0));
    return n;
}

static void ToUnits(const char *tag, UINT codePage, DWORD flags, const char *bytes, int count, int room) {
    WCHAR units[600];
    Convert(tag, codePage, flags, bytes, count, room, units);
}

static void ToBytes(const char *tag, UINT codePage, DWORD flags, const WCHAR *units, int count, int room,
                    const char *defaultChar) {
    char bytes[600];
    char what[1400];
    BOOL usedDefault = 7;
    /* CP_UTF7 and CP_UTF8 take neither a default character nor the flag. */
    const int plain = codePage == CP_UTF7 || codePage == CP_UTF8;
    int shown = count;
    if (count == -1)
        for (shown = 1; units[shown - 1] != 0; ++shown) continue;
    snprintf(what, sizeof what, "WideCharToMultiByte(cp=%u flags=0x%lx in=%s count=%d room=%d default=%s)", codePage,
             flags, Units(units, shown), count, room, defaultChar ? defaultChar : "null");
    Clear();
    const int n =
        API(WideCharToMultiByte)(codePage, flags, units, count, bytes, room, defaultChar, plain ? NULL : &usedDefault);
    Say(tag, what, "%d out=%s used=%d", n, Bytes(bytes, n > 0 && room > 0 ? n : 0), usedDefault);
}

/* Bytes to units and the units back: every unit has its byte. */
static void RoundTrip(const char *tag, UINT codePage, const char *bytes, int count) {
    WCHAR units[600];
    const int n = Convert(tag, codePage, 0, bytes, count, 600, units);
    if (n > 0) ToBytes(tag, codePage, 0, units, n, 600, NULL);
}

int main(void) {
    BindNames();
    char every[256], high[128], latin[97];
    for (int b = 0; b < 256; ++b) every[b] = (char)b;
    for (int b = 0; b < 128; ++b) high[b] = (char)(0x80 + b);
    latin[0] = (char)0x80; /* the euro sign, then 0xA0 to 0xFF */
    for (int b = 0; b < 96; ++b) latin[1 + b] = (char)(0xA0 + b);
    const WCHAR mixed[] = {0x0061, 0x0104, 0x20AC, 0x0410, 0x00E4, 0x0161, 0xFFFD, 0};

    /* What the symbolic code pages are on this system, for the check against iconv. */
    for (UINT cp = 0; cp <= 3; ++cp) {
        CPINFOEXA info;
        char what[64];
        snprintf(what, sizeof what, "GetCPInfoExA(cp=%u)", cp);
        Clear();
        const BOOL ok = GetCPInfoExA(cp, 0, &info);
        Say("sys", what, "%d code page %u", ok != 0, ok ? info.CodePage : 0);
    }

    /* The fixed ANSI code page, by 0 and by its number: morvalin.dll's. */
    const UINT fixed[] = {CP_ACP, 1257};
    for (int i = 0; i < 2; ++i) {
        ToUnits("lib", fixed[i], 0, every, 256, 600);
        ToUnits("lib", fixed[i], 0, "abc", -1, 0);
        ToUnits("lib", fixed[i], MB_ERR_INVALID_CHARS, every, 256, 4); /* too small: filled, no error */
        ToBytes("lib", fixed[i], 0, mixed, -1, 600, NULL);
        ToBytes("lib", fixed[i], WC_NO_BEST_FIT_CHARS, mixed, 7, 600, "*");
    }
    /* CP_THREAD_ACP in a thread whose locale the program did not set: the same. */
    ToUnits("fix", CP_THREAD_ACP, 0, "\xC0\xE0\x80\xA1", 4, 600);
    ToBytes("fix", CP_THREAD_ACP, 0, mixed, -1, 600, NULL);

    /* The system's code pages, as the system converts them. */
    RoundTrip("sys", CP_OEMCP, high, 128);
    ToBytes("sys", CP_OEMCP, 0, mixed, -1, 600, NULL);
    RoundTrip("sys", CP_MACCP, high, 32);
    ToBytes("sys", CP_MACCP, 0, mixed, -1, 600, NULL);
    ToUnits("sys", CP_SYMBOL, 0, "AZaz\x80\xFF", 6, 600);
    RoundTrip("sys", CP_UTF7, "a+AOQ-b", 7);
    ToBytes("sys", CP_UTF7, 0, mixed, 6, 600, NULL);
    RoundTrip("sys", CP_UTF8, "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", 10);
    ToUnits("sys", CP_UTF8, 0, "a\xC3\xA4", -1, 0);
    ToUnits("sys", CP_UTF8, 0, "a\xC3\xA4\xE2\x82\xAC", 6, 2); /* too small: the system fails */
    ToUnits("sys", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, 600);
    ToUnits("sys", CP_UTF8, 0, "a\xFF", 2, 600);
    ToBytes("sys", CP_UTF8, 0, mixed, -1, 600, NULL);
    const WCHAR lone[] = {0x0061, 0xD800, 0x0062};
    ToBytes("sys", CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, 600, NULL);
    ToBytes("sys", CP_UTF8, 0, lone, 3, 600, NULL);
    RoundTrip("sys", 1252, latin, 97);
    ToBytes("sys", 1252, 0, mixed, -1, 600, NULL);
    ToBytes("sys", 1252, WC_NO_BEST_FIT_CHARS, mixed, -1, 600, "#");
    RoundTrip("sys", 866, high, 128);
    ToBytes("sys", 866, 0, mixed, -1, 600, NULL);
    RoundTrip("sys", 1251, high, 128);
    ToUnits("sys", 12345, 0, "a", -1, 600);            /* no such code page */
    ToUnits("sys", CP_UTF8, 0x12345678, "a", -1, 600); /* flags that the system refuses */

    /* A thread that has set its own locale converts CP_THREAD_ACP as the
     * system does for that locale (thread_locale.c). */
    printf("conversions: done\n");
    return 0;
}
