// Loading morvalin.dll and binding its exports the way a host does: by name,
// through a pointer of the function's Windows declaration.
#pragma once

#include <windows.h>

namespace dlltest {

// The DLL, loaded once for the test program from the program's own folder.
HMODULE Library();

// The export of that name, or null.
FARPROC Export(const char *name);

template <class F>
F Bind(const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(Export(name)));
}

}  // namespace dlltest

// MORVALIN(CharUpperA) is morvalin.dll's CharUpperA, typed as <windows.h>
// declares the system's CharUpperA.
#define MORVALIN(name) (::dlltest::Bind<decltype(&::name)>(#name))
