/*
 * run_time_host: a C program that binds morvalin.dll at run time, as a host
 * does that must keep the system's functions under their own names: it loads
 * the DLL, looks each export up by name and by ordinal, calls through both,
 * and reads the DLL's version resource. The exit code is 0 when every export
 * is found both ways at the same address and answers as the library does.
 */
#include <windows.h>
#include "langfunc.h" /* after <windows.h>: either order works */

#include <stdio.h>
#include <string.h>

typedef void (*AnyFn)(void); /* gcc lets a cast through void (*)(void) pass */
typedef LPSTR(WINAPI *CharUpperAFn)(LPSTR);
typedef LANGID(WINAPI *GetUserDefaultLangIDFn)(void);
typedef int(WINAPI *GetANSICharsetFn)(void);
typedef int(WINAPI *GetLocaleInfoAFn)(LCID, LCTYPE, LPSTR, int);
typedef int(WINAPI *CompareStringAFn)(LCID, DWORD, LPCSTR, int, LPCSTR, int);

/* The export directory as a host relies on it: name and ordinal. */
static const char *const kExports[] = {
    NULL, /* ordinals start at 1 */
    "MultiByteToWideChar",
    "WideCharToMultiByte",
    "GetANSICharset",
    "OemToCharBuffA",
    "OemToCharA",
    "IsCharUpperA",
    "IsCharLowerA",
    "IsCharAlphaA",
    "GetUserDefaultLangID",
    "GetSystemDefaultLangID",
    "GetLocaleInfoA",
    "CompareStringA",
    "CharUpperBuffA",
    "CharUpperA",
    "CharToOemBuffA",
    "CharToOemA",
    "CharLowerBuffA",
    "CharLowerA",
};
enum { kCount = sizeof kExports / sizeof kExports[0] - 1 };

static int g_failures;

static void Check(int ok, const char *what) {
    if (!ok) ++g_failures;
    printf("  %-52s %s\n", what, ok ? "ok" : "FAILED");
}

static AnyFn ByOrdinal(HMODULE module, WORD ordinal) {
    return (AnyFn)GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

/* One string of the version resource, or "" if it is missing. */
static const char *VersionString(const void *info, const char *name) {
    char path[96];
    void *value = NULL;
    UINT size = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
    return VerQueryValueA(info, path, &value, &size) && size > 0 ? (const char *)value : "";
}

static void ShowVersion(HMODULE module) {
    static char info[4096];
    char path[MAX_PATH];
    DWORD handle = 0;
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT size = 0;
    GetModuleFileNameA(module, path, MAX_PATH);
    printf("\nVersion resource of %s\n", path);
    if (GetFileVersionInfoSizeA(path, &handle) == 0 || !GetFileVersionInfoA(path, 0, sizeof info, info) ||
        !VerQueryValueA(info, "\\", (void **)&fixed, &size) || size < sizeof *fixed) {
        Check(0, "VERSIONINFO present");
        return;
    }
    printf("  FileVersion (fixed)  %lu.%lu.%lu.%lu\n", (unsigned long)HIWORD(fixed->dwFileVersionMS),
           (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
           (unsigned long)LOWORD(fixed->dwFileVersionLS));
    printf("  FileType             %s\n", fixed->dwFileType == VFT_DLL ? "VFT_DLL" : "other");
    printf("  FileVersion          %s\n", VersionString(info, "FileVersion"));
    printf("  ProductVersion       %s\n", VersionString(info, "ProductVersion"));
    printf("  ProductName          %s\n", VersionString(info, "ProductName"));
    printf("  FileDescription      %s\n", VersionString(info, "FileDescription"));
    printf("  OriginalFilename     %s\n", VersionString(info, "OriginalFilename"));
}

int main(void) {
    HMODULE module = LoadLibraryA("morvalin.dll");
    int ordinal;
    int agree = 0;
    char buffer[16];
    char word[3];
    CharUpperAFn upperByName;
    CharUpperAFn upperByOrdinal;

    if (module == NULL) {
        printf("cannot load morvalin.dll (error %lu)\n", GetLastError());
        return 2;
    }
    printf("run_time_host: LoadLibraryA(\"morvalin.dll\"), then GetProcAddress by name and by ordinal\n\n");
    printf("  %-8s %-24s %s\n", "ordinal", "name", "same address both ways");
    for (ordinal = 1; ordinal <= kCount; ++ordinal) {
        const AnyFn byName = (AnyFn)GetProcAddress(module, kExports[ordinal]);
        const AnyFn byOrdinal = ByOrdinal(module, (WORD)ordinal);
        const int same = byName != NULL && byName == byOrdinal;
        if (same)
            ++agree;
        else
            ++g_failures;
        printf("  %-8d %-24s %s\n", ordinal, kExports[ordinal], same ? "yes" : "NO");
    }
    printf("  %d of %d exports found by name and by ordinal\n\n", agree, (int)kCount);

    printf("Calls through the pointers\n");
    upperByName = (CharUpperAFn)(AnyFn)GetProcAddress(module, "CharUpperA");
    upperByOrdinal = (CharUpperAFn)ByOrdinal(module, 14);
    Check(upperByName != NULL && (ULONG_PTR)upperByName((LPSTR)(ULONG_PTR)0xFF) == 0xDF,
          "CharUpperA by name: (LPSTR)0xFF -> 0xDF");
    word[0] = '\xB8'; /* ё */
    word[1] = '\xE6'; /* ж */
    word[2] = '\0';
    Check(upperByOrdinal != NULL && upperByOrdinal(word) == word && strcmp(word, "\xA8\xC6") == 0,
          "CharUpperA by ordinal 14: cp1251 \"ёж\" -> \"ЁЖ\" in place");
    Check(((GetUserDefaultLangIDFn)ByOrdinal(module, 9))() == 0x0425, "GetUserDefaultLangID by ordinal 9: 0x0425");
    Check(((GetANSICharsetFn)ByOrdinal(module, 3))() == 186, "GetANSICharset by ordinal 3: 186");
    Check(((GetLocaleInfoAFn)ByOrdinal(module, 11))(0x0425, LOCALE_SABBREVLANGNAME, buffer, sizeof buffer) == 4 &&
              strcmp(buffer, "ETI") == 0,
          "GetLocaleInfoA by ordinal 11: SABBREVLANGNAME \"ETI\"");
    Check(((CompareStringAFn)ByOrdinal(module, 12))(0x0425, SORT_STRINGSORT, "a-c", -1, "ab", -1) == CSTR_LESS_THAN,
          "CompareStringA by ordinal 12: \"a-c\" < \"ab\" in string sort");
    Check(GetProcAddress(module, "_CharUpperA@4") == NULL && GetProcAddress(module, "CharUpperA@4") == NULL,
          "no decorated name: _CharUpperA@4, CharUpperA@4");

    ShowVersion(module);
    FreeLibrary(module);
    printf("\n%s\n", g_failures == 0 ? "all bindings good" : "SOME BINDINGS FAILED");
    return g_failures == 0 ? 0 : 1;
}
