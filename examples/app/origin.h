/*
 * Which module answers a function that a module imports: the module that
 * holds the address its import slot was filled with, by file name in lower
 * case ("morvalin.dll", "user32.dll"). Shared by the application's modules,
 * each of which prints it beside what it got.
 */
#ifndef APP_ORIGIN_H
#define APP_ORIGIN_H

#include <windows.h>

static const char *Origin(ULONG_PTR function) {
    static char path[MAX_PATH];
    HMODULE module = NULL;
    const char *name = path;
    DWORD n;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)function, &module))
        return "an unknown module";
    n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return "an unknown module";
    for (DWORD i = 0; i < n; ++i) {
        /* Not CharLowerA, which is one of the names under test. */
        if (path[i] >= 'A' && path[i] <= 'Z') path[i] = (char)(path[i] - 'A' + 'a');
        if (path[i] == '\\' || path[i] == '/') name = path + i + 1;
    }
    return name;
}

#endif
