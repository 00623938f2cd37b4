// The entry point: the bridge does nothing at any of the loader's
// notifications. It has nothing to set up (the loader fills its import slots)
// and nothing to return at an unload.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(void * /*hinstDLL*/, DWORD /*fdwReason*/, void * /*lpvReserved*/) {
    return TRUE;  // loading never fails
}
