// The seventeen names that morvalin.dll shares with the system, with the
// ordinal each has in morvalin.dll and the system DLL that exports it. The
// list is the tool's own; a test holds it against src/morvalin.def, which
// stays the one definition of the DLL's exports.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mvbind {

enum class SystemDll { kUser32, kKernel32 };

struct SharedName {
    std::string_view name;
    int ordinal;
    SystemDll from;
};

inline constexpr std::array<SharedName, 17> kSharedNames = {{
    {"MultiByteToWideChar", 1, SystemDll::kKernel32},
    {"WideCharToMultiByte", 2, SystemDll::kKernel32},
    {"OemToCharBuffA", 4, SystemDll::kUser32},
    {"OemToCharA", 5, SystemDll::kUser32},
    {"IsCharUpperA", 6, SystemDll::kUser32},
    {"IsCharLowerA", 7, SystemDll::kUser32},
    {"IsCharAlphaA", 8, SystemDll::kUser32},
    {"GetUserDefaultLangID", 9, SystemDll::kKernel32},
    {"GetSystemDefaultLangID", 10, SystemDll::kKernel32},
    {"GetLocaleInfoA", 11, SystemDll::kKernel32},
    {"CompareStringA", 12, SystemDll::kKernel32},
    {"CharUpperBuffA", 13, SystemDll::kUser32},
    {"CharUpperA", 14, SystemDll::kUser32},
    {"CharToOemBuffA", 15, SystemDll::kUser32},
    {"CharToOemA", 16, SystemDll::kUser32},
    {"CharLowerBuffA", 17, SystemDll::kUser32},
    {"CharLowerA", 18, SystemDll::kUser32},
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
