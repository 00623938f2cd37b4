/* A DLL bound to the bridge that calls through it from its own DllMain, at
 * the process attach (under the loader lock) and at every thread attach, and
 * keeps what it got for DllMainAnswers. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static char g_answers[1024];
static LONG g_threadCalls, g_threadWrong;

/* The calls, each held to the fixed locale's answer or the system's; the
 * names of the wrong ones, or nothing. */
static void Calls(char *wrong, size_t size) {
    WCHAR units[8] = {0};
    char bytes[8] = {0};
    DWORD number = 0;
    char name[8] = {0};
    const WCHAR source[] = {0x0104, 0x20AC, 0};
    struct {
        const char *what;
        int right;
    } checks[] = {
        {"MultiByteToWideChar(CP_ACP)",
         MultiByteToWideChar(CP_ACP, 0, "\xC0\x80", 2, units, 8) == 2 && units[0] == 0x0104 && units[1] == 0x20AC},
        {"MultiByteToWideChar(CP_UTF8)",
         MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA4", 2, units, 8) == 1 && units[0] == 0x00E4},
        {"WideCharToMultiByte(CP_ACP)",
         WideCharToMultiByte(CP_ACP, 0, source, -1, bytes, 8, NULL, NULL) == 3 && bytes[0] == '\xC0'},
        {"GetLocaleInfoA(LOCALE_RETURN_NUMBER)",
         GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE | LOCALE_RETURN_NUMBER, (LPSTR)&number, 4) == 4 &&
             number == 0x0425},
        {"GetLocaleInfoA(LOCALE_SNAME)",
         GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SNAME, name, 8) == 6 && strcmp(name, "et-EE") == 0},
        {"GetACP", GetACP() == 1257},
        {"GetThreadLocale", GetThreadLocale() == 0x0425},
        {"lstrcmpiA", lstrcmpiA("abc", "ABC") == 0},
        {"GetProcAddress", GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetACP") ==
                               GetProcAddress(GetModuleHandleA("morvalin-bridge.dll"), "GetACP")},
        {"CharUpperA", CharUpperA((LPSTR)(UINT_PTR)0xE0) == (LPSTR)(UINT_PTR)0xC0},
    };
    wrong[0] = 0;
    for (size_t i = 0; i < sizeof checks / sizeof checks[0]; ++i)
        if (!checks[i].right) {
            strncat(wrong, " ", size - strlen(wrong) - 1);
            strncat(wrong, checks[i].what, size - strlen(wrong) - 1);
        }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    char wrong[512];
    if (reason == DLL_PROCESS_ATTACH) {
        Calls(wrong, sizeof wrong);
        snprintf(g_answers, sizeof g_answers, "process attach: %s", wrong[0] ? wrong : " all right");
    } else if (reason == DLL_THREAD_ATTACH) {
        Calls(wrong, sizeof wrong);
        InterlockedIncrement(&g_threadCalls);
        if (wrong[0]) InterlockedIncrement(&g_threadWrong);
    }
    return TRUE;
}

__declspec(dllexport) const char *DllMainAnswers(void) {
    static char text[1200];
    snprintf(text, sizeof text, "%s; thread attach: %ld calls, %ld wrong", g_answers, g_threadCalls, g_threadWrong);
    return text;
}
