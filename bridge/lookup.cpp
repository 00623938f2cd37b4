// GetProcAddress: the system's lookup, except that a bridge name looked up in
// kernel32, kernelbase or user32 yields the bridge's entry, so that a program
// that finds its functions at run time gets what its import slots hold.
#include "reach.h"

using namespace bridge;

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the bridge's own module, from the linker

namespace {

#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) #name,
constexpr const char *kBridgeNames[] = {
#include "exports.inc"
};

bool SameName(const char *a, const char *b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b;
}

bool IsBridgeName(LPCSTR name) {
    for (const char *bridgeName : kBridgeNames)
        if (SameName(bridgeName, name)) return true;
    return false;
}

// The modules whose lookups the bridge answers: those that a program finds
// the bridge's names in. A module that is not loaded has no handle and
// matches nothing.
bool IsSystemModule(HMODULE module) {
    return module == GetModuleHandleW(L"kernel32.dll") || module == GetModuleHandleW(L"kernelbase.dll") ||
           module == GetModuleHandleW(L"user32.dll");
}

}  // namespace

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!ReachesSystem(&SystemGetProcAddress, &::GetProcAddress)) return reinterpret_cast<FARPROC>(Unreachable());
    const FARPROC found = SystemGetProcAddress(hModule, lpProcName);
    // Failed lookups, ordinals and other modules pass through unchanged.
    if (found == nullptr || IS_INTRESOURCE(lpProcName) || hModule == nullptr || !IsBridgeName(lpProcName) ||
        !IsSystemModule(hModule))
        return found;
    // The bridge's own entry; for a forwarder, where it leads: morvalin.dll's.
    const FARPROC entry = SystemGetProcAddress(reinterpret_cast<HMODULE>(&__ImageBase), lpProcName);
    return entry != nullptr ? entry : found;
}
