// The seventeen names that morvalin.dll shares with the system, in the
// order of its ordinals, with the system DLL that exports each: the rows of
// the DLL's export list, src/exports.inc, but the library's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mvbind {

enum class SystemDll { kUser32, kKernel32 };

struct SharedName {
    std::string_view name;
    SystemDll from;
};

#define MVBIND_SHARED_NAME_KERNEL32(name) SharedName{#name, SystemDll::kKernel32},
#define MVBIND_SHARED_NAME_USER32(name) SharedName{#name, SystemDll::kUser32},
#define MVBIND_SHARED_NAME_OWN(name)
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) MVBIND_SHARED_NAME_##dll(name)
inline constexpr std::array kSharedNames = {
#include "exports.inc"
};
#undef MVBIND_SHARED_NAME_KERNEL32
#undef MVBIND_SHARED_NAME_USER32
#undef MVBIND_SHARED_NAME_OWN

// A selection of the seventeen: bit i stands for kSharedNames[i].
using Selection = std::uint32_t;
static_assert(kSharedNames.size() < 32, "a bit of a Selection for each name");
inline constexpr Selection kAllNames = (Selection{1} << kSharedNames.size()) - 1;

// The index of `name` in kSharedNames, or -1.
int SharedNameIndex(std::string_view name);

// Whether a module of this name exports `shared` as the system's function:
// user32.dll for the user32 names; kernel32.dll, kernelbase.dll and the
// api-ms-win-core-* sets for the kernel32 names. Case does not matter.
bool SystemDllExports(std::string_view dll, const SharedName &shared);

// ASCII lower case, for module names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view s);

}  // namespace mvbind
