/* GetProcAddress of the bridge's names in kernel32, kernelbase and user32,
 * and the lookups that pass through unchanged: ordinals, other modules, other
 * names, names that are not there. */
#include "pattern.h"

/* The module that holds an address, by its file name. */
static const char *ModuleOf(FARPROC address) {
    static char name[MAX_PATH];
    HMODULE module = NULL;
    if (address == NULL) return "null";
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(UINT_PTR)address, &module))
        return "no module";
    const DWORD n = GetModuleFileNameA(module, name, sizeof name);
    const char *base = name;
    for (DWORD i = 0; i < n; ++i)
        if (name[i] == '\\' || name[i] == '/') base = name + i + 1;
    CharLowerBuffA(name, n); /* the system's or the library's: file names are ASCII */
    return base;
}

static void Look(const char *tag, const char *dll, LPCSTR name, FARPROC slot) {
    char what[128];
    if (IS_INTRESOURCE(name))
        snprintf(what, sizeof what, "GetProcAddress(%s, #%u)", dll, (unsigned)(UINT_PTR)name);
    else
        snprintf(what, sizeof what, "GetProcAddress(%s, %s)", dll, name);
    HMODULE module = GetModuleHandleA(dll);
    Clear();
    const FARPROC found = API(GetProcAddress)(module, name);
    const DWORD error = GetLastError();
    char answer[300];
    snprintf(answer, sizeof answer, "%s%s", ModuleOf(found),
             slot == NULL    ? ""
             : found == slot ? ", what the program's binding of the name holds"
                             : ", not what the program's binding holds");
    SetLastError(error);
    Say(tag, what, "%s", answer);
}

int main(void) {
    BindNames();
    LoadLibraryA("user32.dll");
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer)        \
    Look("fix", #dll ".dll", #name, (FARPROC)(void (*)(void))API(name)); \
    if (strcmp(#dll, "KERNEL32") == 0) Look("fix", "kernelbase.dll", #name, (FARPROC)(void (*)(void))API(name));
#include "../../../bridge/exports.inc"

    /* The function found is the one that answers: the fixed locale's. */
    UINT(WINAPI * acp)
    (void) = (UINT(WINAPI *)(void))(void (*)(void))API(GetProcAddress)(GetModuleHandleA("kernel32.dll"), "GetACP");
    Clear();
    Say("fix", "GetProcAddress(KERNEL32.dll, GetACP)()", "%u", acp ? acp() : 0);

    /* Unchanged: other names, other modules, ordinals, failed lookups. */
    Look("sys", "KERNEL32.dll", "CompareStringW", NULL);
    Look("sys", "KERNEL32.dll", "GetOEMCP", NULL);
    Look("sys", "USER32.dll", "CharUpperW", NULL);
    Look("sys", "ntdll.dll", "RtlGetVersion", NULL);
    Look("sys", "msvcrt.dll", "strlen", NULL);
    Look("sys", "KERNEL32.dll", "NoSuchFunction", NULL);
    Look("sys", "USER32.dll", "MultiByteToWideChar", NULL); /* a bridge name that user32 does not export */
    Look("sys", "KERNEL32.dll", "lstrcmpa", NULL);          /* names are compared as they are */
    Look("sys", "KERNEL32.dll", MAKEINTRESOURCEA(1), NULL);
    Look("sys", "USER32.dll", MAKEINTRESOURCEA(1), NULL);
    printf("lookup: done\n");
    return 0;
}
