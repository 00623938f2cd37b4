/*
 * A host's own DLL, bound on its own: the executable that loads it is not
 * bound, so its calls go to the system while the DLL's go to morvalin.dll.
 */
#include <windows.h>

__declspec(dllexport) unsigned PluginLangID(void) { return GetUserDefaultLangID(); }

__declspec(dllexport) int PluginUpper(char *text) { return (int)CharUpperBuffA(text, (DWORD)lstrlenA(text)); }
