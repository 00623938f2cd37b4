// The seventeen names that morvalin.dll shares with the system, in the
// order of its ordinals, with the system DLL that exports each. The list is
// the tool's own; a test holds it, name for name and in order, against
// src/morvalin.def, which stays the one definition of the DLL's exports.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mvbind {

enum class SystemDll { kUser32, kKernel32 };

struct SharedName {
    std::string_view name;
    SystemDll from;
};

inline constexpr std::array<SharedName, 17> kSharedNames = {{
    {"MultiByteToWideChar", SystemDll::kKernel32},
    {"WideCharToMultiByte", SystemDll::kKernel32},
    {"OemToCharBuffA", SystemDll::kUser32},
    {"OemToCharA", SystemDll::kUser32},
    {"IsCharUpperA", SystemDll::kUser32},
    {"IsCharLowerA", SystemDll::kUser32},
    {"IsCharAlphaA", SystemDll::kUser32},
    {"GetUserDefaultLangID", SystemDll::kKernel32},
    {"GetSystemDefaultLangID", SystemDll::kKernel32},
    {"GetLocaleInfoA", SystemDll::kKernel32},
    {"CompareStringA", SystemDll::kKernel32},
    {"CharUpperBuffA", SystemDll::kUser32},
    {"CharUpperA", SystemDll::kUser32},
    {"CharToOemBuffA", SystemDll::kUser32},
    {"CharToOemA", SystemDll::kUser32},
    {"CharLowerBuffA", SystemDll::kUser32},
    {"CharLowerA", SystemDll::kUser32},
}};

// A selection of the seventeen: bit i stands for kSharedNames[i].
using Selection = std::uint32_t;
inline constexpr Selection kAllNames = (Selection{1} << kSharedNames.size()) - 1;

// The index of `name` in kSharedNames, or -1.
int SharedNameIndex(std::string_view name);

// Whether a module of this name exports `shared` as the system's function:
// user32.dll for the user32 names; kernel32.dll, kernelbase.dll and the
// api-ms-win-core-* sets for the kernel32 names. Case does not matter.
bool SystemDllExports(std::string_view dll, const SharedName &shared);

// ASCII lower case, for module names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace mvbind
