// The entry point: loading runs none of the library's own code, thread
// notifications do nothing, and unloading returns the reverse map.
#include "langfunc/langfunc.h"
#include "langfunc/reverse_map.h"

namespace {

constexpr DWORD kProcessDetach = 0;  // DLL_PROCESS_DETACH

}  // namespace

extern "C" BOOL WINAPI DllMain(void * /*hinstDLL*/, DWORD fdwReason, void * /*lpvReserved*/) {
    if (fdwReason == kProcessDetach) morvalin::ReleaseUnicodeReverseMap();
    return 1;  // loading never fails
}
