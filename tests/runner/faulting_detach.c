/* A DLL that faults when it is detached from a process, by FreeLibrary or at
 * the process's exit. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH) {
        volatile int *volatile nowhere = 0;
        *nowhere = 1;
    }
    return TRUE;
}
