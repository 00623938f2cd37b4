/*
 * plugins/spell.dll: a plug-in that app.exe loads at run time with
 * LoadLibrary and finds by GetProcAddress. It imports names that
 * morvalin.dll shares with user32 and prints what each answers, and from
 * which module.
 */
#include <stdio.h>
#include <windows.h>

#include "origin.h"

__declspec(dllexport) void SpellReport(void) {
    char word[] = "\xff\xb8";
    CharUpperA(word);
    printf("spell: CharUpperA(FF B8) %02X %02X from %s\n", (unsigned char)word[0], (unsigned char)word[1],
           Origin((ULONG_PTR)CharUpperA));
    printf("spell: IsCharAlphaA(C0) %d from %s\n", IsCharAlphaA((CHAR)0xC0), Origin((ULONG_PTR)IsCharAlphaA));
    fflush(stdout);
}
