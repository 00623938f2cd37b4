// The entry point: loading runs none of the library's own code, thread
// notifications do nothing, and an unload by FreeLibrary returns the reverse
// map.
#include "services/reverse_map.h"
#include "services/services.h"

namespace {

constexpr DWORD kProcessDetach = 0;  // DLL_PROCESS_DETACH

}  // namespace

extern "C" BOOL WINAPI DllMain(void * /*hinstDLL*/, DWORD fdwReason, void *lpvReserved) {
    // A non-null lpvReserved at detach means the process is ending: its other
    // threads are already gone, perhaps in the middle of a heap call with the
    // heap's lock held, so the heap must not be touched. The map goes with the
    // process. Only an unload by FreeLibrary (lpvReserved null) returns it.
    if (fdwReason == kProcessDetach && lpvReserved == nullptr) morvalin::ReleaseUnicodeReverseMap();
    return 1;  // loading never fails
}
