/*
 * lld_host: a host linked the MSVC way, by lld-link against lib/morvalin.lib
 * (short import format) with /SAFESEH, with no C runtime and no headers: it
 * declares what it calls, as stdcall functions imported from a DLL, so the
 * compiler emits the decorated names (_CharUpperA@4) that the import library
 * must map to morvalin.dll's undecorated exports.
 *
 * kernel32.lib, made from kernel32.def, also offers GetUserDefaultLangID;
 * morvalin.lib comes first on the link line and wins, as for a real host.
 *
 * It reports through its exit code: 0 when every check holds, else the bits of
 * the checks that failed.
 */
#define IMPORT __declspec(dllimport)
#define WINAPI __stdcall

typedef unsigned short LANGID;
typedef unsigned long DWORD;
typedef void *HANDLE;
typedef int(WINAPI *FARPROC)(void);

IMPORT LANGID WINAPI GetUserDefaultLangID(void);
IMPORT char *WINAPI CharUpperA(char *lpsz);
IMPORT int WINAPI GetLocaleInfoA(DWORD Locale, DWORD LCType, char *lpLCData, int cchData);
IMPORT int WINAPI CompareStringA(DWORD Locale, DWORD dwCmpFlags, const char *lpString1, int cchCount1,
                                 const char *lpString2, int cchCount2);
IMPORT int WINAPI GetANSICharset(void);

IMPORT void WINAPI ExitProcess(unsigned int uExitCode);
IMPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
IMPORT int WINAPI WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
                            DWORD *lpNumberOfBytesWritten, void *lpOverlapped);
IMPORT HANDLE WINAPI GetModuleHandleA(const char *lpModuleName);
IMPORT FARPROC WINAPI GetProcAddress(HANDLE hModule, const char *lpProcName);

static void Say(const char *text) {
    DWORD length = 0;
    DWORD written = 0;
    while (text[length] != 0) ++length;
    WriteFile(GetStdHandle((DWORD)-11), text, length, &written, 0);
}

void HostMain(void) {
    unsigned int failed = 0;
    char buffer[8];
    HANDLE morvalin = GetModuleHandleA("morvalin.dll");

    if (GetUserDefaultLangID() != 0x0425) failed |= 1;
    if ((unsigned long)CharUpperA((char *)0xFF) != 0xDF) failed |= 2;
    if (GetLocaleInfoA(0x0425, 3 /* LOCALE_SABBREVLANGNAME */, buffer, sizeof buffer) != 4 || buffer[0] != 'E' ||
        buffer[1] != 'T' || buffer[2] != 'I' || buffer[3] != 0)
        failed |= 4;
    if (CompareStringA(0x0425, 0, "a-c", -1, "ab", -1) != 3) failed |= 8;
    if (GetANSICharset() != 186) failed |= 16;
    /* The import slots hold morvalin.dll's own exports. */
    if (morvalin == 0 ||
        (unsigned long)GetUserDefaultLangID != (unsigned long)GetProcAddress(morvalin, "GetUserDefaultLangID") ||
        (unsigned long)CharUpperA != (unsigned long)GetProcAddress(morvalin, "CharUpperA"))
        failed |= 32;

    Say(failed == 0 ? "lld_host: every call answered by morvalin.dll\r\n" : "lld_host: FAILED\r\n");
    ExitProcess(failed);
}
