// Never linked: the test dll_prototypes_hold compiles it as the library's
// sources are compiled, once as it stands, which must compile, and once for
// each MISMATCH, a definition that differs from the SDK's declaration in one
// way, which must not.
#include "services/services.h"

#if MISMATCH == 0
extern "C" DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return lpsz != nullptr ? cchLength : 0; }
#elif MISMATCH == 1  // a parameter's type
extern "C" DWORD WINAPI CharUpperBuffA(LPSTR lpsz, int cchLength) { return lpsz != nullptr ? 1u : 0u; }
#elif MISMATCH == 2  // a qualifier
extern "C" LPSTR WINAPI CharUpperA(LPCSTR lpsz) { return const_cast<LPSTR>(lpsz); }
#elif MISMATCH == 3  // the calling convention
extern "C" BOOL __cdecl IsCharAlphaA(CHAR ch) { return ch != 0; }
#elif MISMATCH == 4  // the result's type
extern "C" int WINAPI GetUserDefaultLangID(void) { return 0x0425; }
#elif MISMATCH == 5  // the library's own export
extern "C" unsigned WINAPI GetANSICharset(void) { return 186; }
#endif
