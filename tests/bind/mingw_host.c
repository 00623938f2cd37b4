/*
 * A host as an existing program is built: mingw gcc, <windows.h>, the
 * system's import libraries, nothing of morvalin. It calls some of the
 * names, whose answers differ between morvalin.dll and the system,
 * and other imports that must keep working after binding, and prints what it
 * got, one line each.
 */
#include <stdio.h>
#include <windows.h>

/* Every one of the twenty-four names that the bridge answers (the seventeen
 * of morvalin.dll first), imported by name, so that binding must move each
 * from the system DLL that holds it. */
static const FARPROC all_names[] = {
    (FARPROC)MultiByteToWideChar,
    (FARPROC)WideCharToMultiByte,
    (FARPROC)OemToCharBuffA,
    (FARPROC)OemToCharA,
    (FARPROC)IsCharUpperA,
    (FARPROC)IsCharLowerA,
    (FARPROC)IsCharAlphaA,
    (FARPROC)GetUserDefaultLangID,
    (FARPROC)GetSystemDefaultLangID,
    (FARPROC)GetLocaleInfoA,
    (FARPROC)CompareStringA,
    (FARPROC)CharUpperBuffA,
    (FARPROC)CharUpperA,
    (FARPROC)CharToOemBuffA,
    (FARPROC)CharToOemA,
    (FARPROC)CharLowerBuffA,
    (FARPROC)CharLowerA,
    (FARPROC)GetACP,
    (FARPROC)GetUserDefaultLCID,
    (FARPROC)GetSystemDefaultLCID,
    (FARPROC)GetThreadLocale,
    (FARPROC)lstrcmpA,
    (FARPROC)lstrcmpiA,
    (FARPROC)GetProcAddress,
};

int main(void) {
    char upper[] =
        "\xff"
        "ab";
    char text[] = "hello";
    WCHAR wide[2] = {0, 0};
    const char byte[] = "\xe0";
    DWORD before = GetTickCount();

    printf("GetSystemDefaultLangID %04x\n", (unsigned)GetSystemDefaultLangID());
    printf("GetACP %u\n", GetACP());
    const int units = MultiByteToWideChar(0, 0, byte, 1, wide, 2);
    printf("MultiByteToWideChar(0, E0) %d %04x\n", units, (unsigned)wide[0]);
    CharUpperA(upper);
    printf("CharUpperA(FF 61 62) %02x %02x %02x\n", (unsigned char)upper[0], (unsigned char)upper[1],
           (unsigned char)upper[2]);
    printf("IsCharAlphaA(C0) %d\n", IsCharAlphaA((CHAR)0xC0));
    printf("lstrlenA %d\n", lstrlenA(text));
    printf("GetTickCount %s\n", GetTickCount() - before < 60000 ? "ok" : "wrong");
    printf("morvalin.dll %s\n", GetModuleHandleA("morvalin.dll") != NULL ? "loaded" : "not loaded");
    printf("morvalin-bridge.dll %s\n", GetModuleHandleA("morvalin-bridge.dll") != NULL ? "loaded" : "not loaded");
    for (size_t i = 0; i < sizeof all_names / sizeof all_names[0]; ++i)
        if (all_names[i] == NULL) printf("name %u not resolved\n", (unsigned)i);
    return 0;
}
