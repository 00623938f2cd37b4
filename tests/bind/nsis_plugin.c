/*
 * An NSIS plug-in, bound on its own: NSIS 3 loads it from its plug-in
 * folder and looks for the DLLs it needs only there and in the system
 * folder. NSIS calls a plug-in command as cdecl with the installer's window,
 * the size and array of its variables, its stack and more; this one uses
 * none of them and writes what it got to the file that the environment
 * variable MVBIND_PLUGIN_OUT names.
 */
#include <windows.h>

__declspec(dllexport) void __cdecl Lang(HWND parent, int string_size, void *variables, void **stack, void *extra) {
    char path[MAX_PATH];
    char line[64];
    DWORD n = GetEnvironmentVariableA("MVBIND_PLUGIN_OUT", path, sizeof path);
    HANDLE file;
    (void)parent;
    (void)string_size;
    (void)variables;
    (void)stack;
    (void)extra;
    if (n == 0 || n >= sizeof path) return;
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    wsprintfA(line, "GetUserDefaultLangID %04x\r\n", (unsigned)GetUserDefaultLangID());
    WriteFile(file, line, (DWORD)lstrlenA(line), &n, NULL);
    CloseHandle(file);
}
