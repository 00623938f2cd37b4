/*
 * load_time_host: a C program built the way an existing one is. It calls the
 * text functions by their usual names, declared by the stock <windows.h>, and
 * only its link line differs: morvalin's import library comes before kernel32
 * and user32, so the loader binds those names to morvalin.dll.
 *
 * It shows that every call lands there: the answer is the library's where the
 * system's own differs, its own import table lists the names under
 * morvalin.dll, and the import address table slot that each call goes through
 * holds the address that morvalin.dll exports under that name, not the
 * system's. The exit code is 0 only if all of it holds for every name.
 */
#include "langfunc.h" /* before <windows.h>: either order works */

#include <windows.h>

#include <stdio.h>
#include <string.h>

/* Any function pointer: gcc lets a cast through void (*)(void) pass. */
typedef void (*AnyFn)(void);

/* The system's own functions, looked up in kernel32 and user32 by name. */
typedef LANGID(WINAPI *LangIdFn)(void);
typedef LPSTR(WINAPI *CaseFn)(LPSTR);
typedef BOOL(WINAPI *ClassifyFn)(CHAR);
typedef int(WINAPI *LocaleInfoFn)(LCID, LCTYPE, LPSTR, int);
typedef int(WINAPI *ToWideFn)(UINT, DWORD, LPCSTR, int, LPWSTR, int);
typedef BOOL(WINAPI *ToOemFn)(LPCSTR, LPSTR);
typedef int(WINAPI *CompareFn)(LCID, DWORD, LPCSTR, int, LPCSTR, int);

static HMODULE g_kernel32;
static HMODULE g_user32;
static HMODULE g_morvalin;
static int g_failures;

static AnyFn System(const char *name) {
    FARPROC p = GetProcAddress(g_kernel32, name);
    return (AnyFn)(p != NULL ? p : GetProcAddress(g_user32, name));
}

static void Row(const char *call, unsigned long here, unsigned long expected, const char *systemAnswer) {
    const int ok = here == expected;
    if (!ok) ++g_failures;
    printf("  %-40s 0x%-8lX %-14s%s\n", call, here, systemAnswer, ok ? "" : " WRONG");
}

static const char *Hex(char *buffer, size_t size, unsigned long value) {
    snprintf(buffer, size, "0x%lX", value);
    return buffer;
}

static void ShowAnswers(void) {
    char sys[32];
    char buffer[16];
    WCHAR unit = 0;
    LPSTR const yaSmall = (LPSTR)(ULONG_PTR)0xFF;
    const char oemSource[] = "\xE0";
    char oem[2] = {0, 0};

    printf("Answers: morvalin.dll, through the imported names, and the system's own\n");
    printf("  %-40s %-10s %-14s\n", "call", "here", "system");

    Row("GetUserDefaultLangID()", GetUserDefaultLangID(), 0x0425,
        Hex(sys, sizeof sys, ((LangIdFn)System("GetUserDefaultLangID"))()));
    Row("GetSystemDefaultLangID()", GetSystemDefaultLangID(), 0x0425,
        Hex(sys, sizeof sys, ((LangIdFn)System("GetSystemDefaultLangID"))()));
    Row("GetANSICharset()", (unsigned long)GetANSICharset(), 186, "(none)");

    Row("CharUpperA((LPSTR)0xFF)", (unsigned long)(ULONG_PTR)CharUpperA(yaSmall), 0xDF,
        Hex(sys, sizeof sys, (unsigned long)(ULONG_PTR)((CaseFn)System("CharUpperA"))(yaSmall)));
    Row("CharLowerA((LPSTR)0xA8)", (unsigned long)(ULONG_PTR)CharLowerA((LPSTR)(ULONG_PTR)0xA8), 0xB8,
        Hex(sys, sizeof sys, (unsigned long)(ULONG_PTR)((CaseFn)System("CharLowerA"))((LPSTR)(ULONG_PTR)0xA8)));
    Row("IsCharAlphaA((CHAR)0xC0)", (unsigned long)IsCharAlphaA((CHAR)0xC0), 0xFFFFFFFFul,
        Hex(sys, sizeof sys, (unsigned long)((ClassifyFn)System("IsCharAlphaA"))((CHAR)0xC0)));
    Row("IsCharUpperA((CHAR)0xD7)", (unsigned long)IsCharUpperA((CHAR)0xD7), 0xFFFFFFFFul,
        Hex(sys, sizeof sys, (unsigned long)((ClassifyFn)System("IsCharUpperA"))((CHAR)0xD7)));
    Row("IsCharLowerA((CHAR)0xF7)", (unsigned long)IsCharLowerA((CHAR)0xF7), 0xFFFFFFFFul,
        Hex(sys, sizeof sys, (unsigned long)((ClassifyFn)System("IsCharLowerA"))((CHAR)0xF7)));

    {
        /* The system knows Estonian too, but answers for every other locale. */
        LocaleInfoFn systemInfo = (LocaleInfoFn)System("GetLocaleInfoA");
        char mine[24];
        int n = GetLocaleInfoA(0x0425, LOCALE_SABBREVLANGNAME, buffer, sizeof buffer);
        if (n != 4 || strcmp(buffer, "ETI") != 0) ++g_failures;
        snprintf(mine, sizeof mine, "\"%s\"", n > 0 ? buffer : "");
        if (systemInfo(0x0425, LOCALE_SABBREVLANGNAME, sys, sizeof sys) <= 0) sys[0] = 0;
        printf("  %-40s %-10s \"%s\"\n", "GetLocaleInfoA(0x0425, SABBREVLANGNAME)", mine, sys);
        n = GetLocaleInfoA(0x0419, LOCALE_SABBREVLANGNAME, buffer, sizeof buffer);
        if (n != 0) ++g_failures;
        if (systemInfo(0x0419, LOCALE_SABBREVLANGNAME, sys, sizeof sys) <= 0) sys[0] = 0;
        printf("  %-40s %-10d \"%s\"\n", "GetLocaleInfoA(0x0419, SABBREVLANGNAME)", n, sys);
    }

    ((ToWideFn)System("MultiByteToWideChar"))(CP_ACP, 0, "\xC0", 1, &unit, 1);
    Hex(sys, sizeof sys, unit);
    unit = 0;
    MultiByteToWideChar(CP_ACP, 0, "\xC0", 1, &unit, 1);
    Row("MultiByteToWideChar(CP_ACP, \"\\xC0\")", unit, 0x0104, sys);
    {
        const WCHAR source = 0x0104;
        char byte = 0;
        BOOL used = 7;
        WideCharToMultiByte(CP_ACP, 0, &source, 1, &byte, 1, NULL, &used);
        Row("WideCharToMultiByte(CP_ACP, U+0104)", (unsigned char)byte, 0xC0, "");
    }

    ((ToOemFn)System("CharToOemA"))(oemSource, oem);
    Hex(sys, sizeof sys, (unsigned char)oem[0]);
    oem[0] = 0;
    CharToOemA(oemSource, oem);
    Row("CharToOemA(\"\\xE0\")", (unsigned char)oem[0], 0xA0, sys);
    {
        char back[2] = {0, 0};
        OemToCharA("\x86", back);
        Row("OemToCharA(\"\\x86\")", (unsigned char)back[0], 0xC6, "");
        back[0] = '\x86';
        OemToCharBuffA(back, back, 1);
        CharToOemBuffA(back, back, 1);
        Row("CharToOemBuffA(OemToCharBuffA(0x86))", (unsigned char)back[0], 0x86, "");
    }
    {
        char word[] = "aBc";
        CharUpperBuffA(word, 3);
        Row("CharUpperBuffA(\"aBc\", 3): byte 0", (unsigned char)word[0], 'A', "");
        CharLowerBuffA(word, 3);
        Row("CharLowerBuffA(\"ABC\", 3): byte 1", (unsigned char)word[1], 'b', "");
    }
    Row("CompareStringA(0, \"a-c\", \"ab\")", (unsigned long)CompareStringA(0x0425, 0, "a-c", -1, "ab", -1), 3,
        Hex(sys, sizeof sys, (unsigned long)((CompareFn)System("CompareStringA"))(0x0425, 0, "a-c", -1, "ab", -1)));
}

/*
 * Which DLL this program's import table names for `function`, and the address
 * that the loader stored in its import address table slot: the calls above go
 * through that slot. NULL if the name is not imported, or imported twice.
 */
static const char *ImportedFrom(const char *function, ULONG_PTR *bound) {
    const BYTE *base = (const BYTE *)GetModuleHandleA(NULL);
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY *dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(base + dir->VirtualAddress);
    const char *found = NULL;
    int times = 0;
    for (; d->Name != 0; ++d) {
        const IMAGE_THUNK_DATA32 *names = (const IMAGE_THUNK_DATA32 *)(base + d->OriginalFirstThunk);
        const IMAGE_THUNK_DATA32 *slots = (const IMAGE_THUNK_DATA32 *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            const IMAGE_IMPORT_BY_NAME *byName;
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            byName = (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)byName->Name, function) == 0) {
                found = (const char *)(base + d->Name);
                *bound = slots->u1.Function;
                ++times;
            }
        }
    }
    return times == 1 ? found : NULL;
}

static void ShowBinding(void) {
    static const char *const names[] = {
        "MultiByteToWideChar",  "WideCharToMultiByte",
        "GetANSICharset",       "OemToCharBuffA",
        "OemToCharA",           "IsCharUpperA",
        "IsCharLowerA",         "IsCharAlphaA",
        "GetUserDefaultLangID", "GetSystemDefaultLangID",
        "GetLocaleInfoA",       "CompareStringA",
        "CharUpperBuffA",       "CharUpperA",
        "CharToOemBuffA",       "CharToOemA",
        "CharLowerBuffA",       "CharLowerA",
    };
    size_t i;
    int landed = 0;
    printf("\nBinding: this program's import table, and where the loader bound each name\n");
    printf("  %-24s %-18s %s\n", "name", "imported from", "bound to");
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        ULONG_PTR bound = 0;
        const char *dll = ImportedFrom(names[i], &bound);
        const int ours = bound != 0 && bound == (ULONG_PTR)GetProcAddress(g_morvalin, names[i]);
        const int systems = bound != 0 && bound == (ULONG_PTR)System(names[i]);
        const int ok = ours && !systems && dll != NULL && lstrcmpiA(dll, "morvalin.dll") == 0;
        if (ok)
            ++landed;
        else
            ++g_failures;
        printf("  %-24s %-18s %s\n", names[i], dll != NULL ? dll : "(not imported once)",
               ours      ? "morvalin.dll's export"
               : systems ? "the system's own"
                         : "unknown");
    }
    printf("  %d of %u names bound to morvalin.dll\n", landed, (unsigned)(sizeof names / sizeof names[0]));
}

int main(void) {
    g_kernel32 = GetModuleHandleA("kernel32.dll");
    g_user32 = LoadLibraryA("user32.dll");
    g_morvalin = GetModuleHandleA("morvalin.dll");
    if (g_kernel32 == NULL || g_user32 == NULL || g_morvalin == NULL) {
        printf("kernel32, user32 or morvalin.dll is not loaded\n");
        return 2;
    }
    printf(
        "load_time_host: stock <windows.h>, linked with libmorvalin.dll.a ahead of\n"
        "kernel32 and user32. The system's column comes from kernel32 and user32,\n"
        "looked up by name.\n\n");
    ShowAnswers();
    ShowBinding();
    printf("\n%s\n", g_failures == 0 ? "every call landed in morvalin.dll" : "SOME CALLS DID NOT LAND IN morvalin.dll");
    FreeLibrary(g_user32);
    return g_failures == 0 ? 0 : 1;
}
