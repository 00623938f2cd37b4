// Loading the bridge the way a program does, and finding its import slots in
// memory, for the bridge's own tests under Wine.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>

namespace bridgetest {

// morvalin-bridge.dll from the test program's folder (it loads morvalin.dll
// from there too), once per process.
inline HMODULE Bridge() {
    static HMODULE module = LoadLibraryA("morvalin-bridge.dll");
    if (module == nullptr) {
        ADD_FAILURE() << "LoadLibrary(morvalin-bridge.dll) failed: " << GetLastError();
        abort();
    }
    return module;
}

inline HMODULE Library() { return GetModuleHandleA("morvalin.dll"); }

// The export `name` of `module`, typed as F.
template <class F>
F ExportOf(HMODULE module, const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The bridge's export `name`, typed as <windows.h> declares the system's.
#define BRIDGE(name) (::bridgetest::ExportOf<decltype(&::name)>(::bridgetest::Bridge(), #name))

// The slot of a loaded module's import table that the loader filled for
// `name` from `dll`, or null: what a binding of the module's file would have
// put somewhere else.
inline void **ImportSlot(HMODULE module, const char *dll, const char *name) {
    auto *base = reinterpret_cast<unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); desc->Name != 0;
         ++desc) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + desc->Name), dll) != 0) continue;
        const auto *lookup = reinterpret_cast<const DWORD *>(base + desc->OriginalFirstThunk);
        auto **slots = reinterpret_cast<void **>(base + desc->FirstThunk);
        for (size_t i = 0; lookup[i] != 0; ++i)
            if (!(lookup[i] & IMAGE_ORDINAL_FLAG32) &&
                strcmp(reinterpret_cast<const char *>(base + lookup[i] + 2), name) == 0)
                return &slots[i];
    }
    return nullptr;
}

// Puts `target` in a slot, as a binding of the file would have.
inline void Rebind(void **slot, void *target) {
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old));
    *slot = target;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace bridgetest
