/* lstrcmpA and lstrcmpiA against CompareStringA, null strings included. */
#include "pattern.h"

int main(void) {
    BindNames();
    const char *const words[] = {"abc",      "ABC",      "abd",      "ab",       "a-c",    "co-op", "coop", "",
                                 "\xC0\xE0", "\xE0\xC0", "\xA8\xC6", "\xB8\xE6", "O'Neil", "oneil", NULL};
    const int count = sizeof words / sizeof words[0];
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            const char *a = words[i], *b = words[j];
            char what[128];
            snprintf(what, sizeof what, "lstrcmpA(%s, %s)", a ? Bytes(a, (int)strlen(a)) : "null",
                     b ? Bytes(b, (int)strlen(b)) : "null");
            Clear();
            const int plain = API(lstrcmpA)(a, b);
            Clear();
            const int blind = API(lstrcmpiA)(a, b);
            /* With the bridge, the order of morvalin.dll's CompareStringA,
             * minus 2; a null string first, as the system has it. */
            if (a != NULL && b != NULL) {
                const int sorted = API(CompareStringA)(LOCALE_USER_DEFAULT, 0, a, -1, b, -1) - 2;
                const int sortedBlind = API(CompareStringA)(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) - 2;
                Clear();
                Say("fix", what, "%d %d; CompareStringA %s", plain, blind,
                    plain == sorted && blind == sortedBlind ? "agrees" : "differs");
            } else {
                Clear();
                Say("sys", what, "%d %d", plain, blind);
            }
        }
    printf("compare: done\n");
    return 0;
}
