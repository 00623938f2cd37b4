/*
 * plain_host: an existing program, built against nothing of morvalin: stock
 * <windows.h> and the system's import libraries. It prints what the system
 * answers it; after morvalin-bind has rewritten its import table, the same
 * file prints what morvalin.dll answers.
 */
#include <stdio.h>
#include <windows.h>

int main(void) {
    char word[] = "\xff\xb8";
    const char e0[] = "\xe0";
    WCHAR wide[1] = {0};

    MultiByteToWideChar(CP_ACP, 0, e0, 1, wide, 1);
    CharUpperA(word);
    printf("plain_host: user language 0x%04x, ANSI byte E0 is U+%04X, CharUpperA(FF B8) gives %02X %02X, %s\n",
           (unsigned)GetUserDefaultLangID(), (unsigned)wide[0], (unsigned char)word[0], (unsigned char)word[1],
           GetModuleHandleA("morvalin.dll") != NULL ? "answered by morvalin.dll" : "answered by the system");
    return 0;
}
