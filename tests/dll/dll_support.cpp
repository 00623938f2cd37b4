#include "dll_support.h"

#include <gtest/gtest.h>

namespace dlltest {

HMODULE Library() {
    static HMODULE module = [] {
        HMODULE m = LoadLibraryA("morvalin.dll");
        if (m == nullptr) {
            ADD_FAILURE() << "LoadLibrary(morvalin.dll) failed: " << GetLastError();
            abort();
        }
        return m;
    }();
    return module;
}

FARPROC Export(const char *name) { return GetProcAddress(Library(), name); }

}  // namespace dlltest
