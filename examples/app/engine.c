/*
 * engine.dll: the application's engine. It imports two of the names that
 * morvalin.dll shares with kernel32 and prints what each answers, and from
 * which module; and it converts UTF-8, which morvalin.dll refuses by design
 * and the bridge passes to the system.
 */
#include <stdio.h>
#include <windows.h>

#define APP_ENGINE_BUILD
#include "engine.h"
#include "origin.h"

void EngineReport(void) {
    const char byte[] = "\xe0";
    WCHAR wide[1] = {0};
    printf("engine: GetUserDefaultLangID %04x from %s\n", (unsigned)GetUserDefaultLangID(),
           Origin((ULONG_PTR)GetUserDefaultLangID));
    MultiByteToWideChar(0, 0, byte, 1, wide, 1);
    printf("engine: MultiByteToWideChar(0, E0) U+%04X from %s\n", (unsigned)wide[0],
           Origin((ULONG_PTR)MultiByteToWideChar));
    wide[0] = 0;
    const int units = MultiByteToWideChar(CP_UTF8, 0, "\xc3\xa4", 2, wide, 1);
    printf("engine: MultiByteToWideChar(CP_UTF8, C3 A4) %d U+%04X\n", units, (unsigned)wide[0]);
    fflush(stdout);
}
