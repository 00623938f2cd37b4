/*
 * A host linked the MSVC way by lld-link, with no C runtime and no headers,
 * against import libraries of the system DLLs only. user32.dll is delay-loaded
 * when the build says so (/delayload), through the small helper below, which
 * does what the MSVC delay-load helper does for a name import.
 */
#define IMPORT __declspec(dllimport)
#define WINAPI __stdcall

typedef unsigned short WCHAR;
typedef unsigned long DWORD;
typedef void *HANDLE;
typedef int(WINAPI *FARPROC)(void);

IMPORT unsigned short WINAPI GetSystemDefaultLangID(void);
IMPORT int WINAPI MultiByteToWideChar(unsigned CodePage, DWORD dwFlags, const char *lpMultiByteStr, int cbMultiByte,
                                      WCHAR *lpWideCharStr, int cchWideChar);
IMPORT char *WINAPI CharUpperA(char *lpsz);
IMPORT int WINAPI lstrlenA(const char *lpString);
IMPORT DWORD WINAPI GetTickCount(void);
IMPORT void WINAPI ExitProcess(unsigned uExitCode);
IMPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
IMPORT int WINAPI WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite,
                            DWORD *lpNumberOfBytesWritten, void *lpOverlapped);
IMPORT HANDLE WINAPI LoadLibraryA(const char *lpLibFileName);
IMPORT FARPROC WINAPI GetProcAddress(HANDLE hModule, const char *lpProcName);

/* The linker writes this record, so the order and width of the fields are fixed. The helper treats
   the name, handle and table fields as offsets from the image base, not pointers. */
struct DelayDescriptor {
    DWORD attributes, dll_name, module_handle, iat, name_table, bound_iat, unload_iat, time_date_stamp;
};
/* The linker defines this symbol at the start of the loaded image; only its address is meaningful. */
extern char __ImageBase;

/* Reached through the linker's stub on the first call of an import. Storing the address in the
   slot lets later calls skip the helper, and the stub jumps to the returned address. */
FARPROC __stdcall __delayLoadHelper2(const struct DelayDescriptor *d, FARPROC *slot) {
    char *base = &__ImageBase;
    HANDLE *module = (HANDLE *)(base + d->module_handle);
    FARPROC *iat = (FARPROC *)(base + d->iat);
    /* Runs parallel to the IAT: slot 2 takes its name from entry 2. Each entry leads to a 16-bit
       hint followed by the name, hence the 2 added below. */
    DWORD *names = (DWORD *)(base + d->name_table);
    if (*module == 0) *module = LoadLibraryA(base + d->dll_name);
    *slot = GetProcAddress(*module, base + names[slot - iat] + 2);
    return *slot;
}

static void Say(const char *text) {
    DWORD written = 0;
    WriteFile(GetStdHandle((DWORD)-11), text, (DWORD)lstrlenA(text), &written, 0);
}

/* The label and digits together may take at most 45 characters, leaving room for the space,
   newline and NUL. */
static void SayHex(const char *label, unsigned value, int digits) {
    char line[48];
    int i = 0;
    while (label[i] != 0) {
        line[i] = label[i];
        ++i;
    }
    line[i++] = ' ';
    for (int k = digits - 1; k >= 0; --k) line[i++] = "0123456789abcdef"[(value >> (4 * k)) & 15];
    line[i++] = '\n';
    line[i] = 0;
    Say(line);
}

void HostMain(void) {
    WCHAR wide[2] = {0, 0};
    char upper[2] = {(char)0xFF, 0};
    DWORD before = GetTickCount();
    SayHex("GetSystemDefaultLangID", GetSystemDefaultLangID(), 4);
    MultiByteToWideChar(0, 0, "\xe0", 1, wide, 2);
    SayHex("MultiByteToWideChar(0, E0)", wide[0], 4);
    CharUpperA(upper);
    SayHex("CharUpperA(FF)", (unsigned char)upper[0], 2);
    SayHex("lstrlenA", (unsigned)lstrlenA("hello"), 2);
    /* Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32. */
    Say(GetTickCount() - before < 60000 ? "GetTickCount ok\n" : "GetTickCount wrong\n");
    ExitProcess(0);
}
