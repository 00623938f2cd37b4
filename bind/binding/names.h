// The names that morvalin-bind binds, with the system DLL that exports
// each: first the seventeen that morvalin.dll shares with the system, in
// the order of its ordinals (the rows of the DLL's export list,
// src/exports.inc, but the library's own), then those that only the bridge
// answers, in the order of its ordinals (the BRIDGE rows of the bridge's
// list, bridge/exports.inc, which the build makes bridge_exports.inc). The
// bridge answers every one of them; its other rows are the seventeen, as the
// build holds them.
//
// Bit i of a Selection stands for kSharedNames[i], in the undo records too:
// the seventeen keep the bits that records of earlier versions hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ascii_case.h"  // for module names: EqualsIgnoreCase, LowerCase

namespace mvbind {

enum class SystemDll { kUser32, kKernel32 };

struct SharedName {
    std::string_view name;
    SystemDll from;
    bool library;  // morvalin.dll exports it: --direct binds it too
};

#define MVBIND_SYSTEM_DLL_KERNEL32 SystemDll::kKernel32
#define MVBIND_SYSTEM_DLL_USER32 SystemDll::kUser32
#define MVBIND_SHARED_NAME_KERNEL32(name) SharedName{#name, SystemDll::kKernel32, true},
#define MVBIND_SHARED_NAME_USER32(name) SharedName{#name, SystemDll::kUser32, true},
#define MVBIND_SHARED_NAME_OWN(name)
#define MVBIND_BRIDGE_NAME_FORWARD(name, dll)
#define MVBIND_BRIDGE_NAME_WRAP(name, dll)
#define MVBIND_BRIDGE_NAME_BRIDGE(name, dll) SharedName{#name, MVBIND_SYSTEM_DLL_##dll, false},
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) MVBIND_SHARED_NAME_##dll(name)
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) MVBIND_BRIDGE_NAME_##answer(name, dll)
inline constexpr std::array kSharedNames = {
#include "exports.inc"
// then the bridge's own, after the seventeen
#include "bridge_exports.inc"
};
#undef MVBIND_SYSTEM_DLL_KERNEL32
#undef MVBIND_SYSTEM_DLL_USER32
#undef MVBIND_SHARED_NAME_KERNEL32
#undef MVBIND_SHARED_NAME_USER32
#undef MVBIND_SHARED_NAME_OWN
#undef MVBIND_BRIDGE_NAME_FORWARD
#undef MVBIND_BRIDGE_NAME_WRAP
#undef MVBIND_BRIDGE_NAME_BRIDGE

// The seventeen come first.
inline constexpr std::size_t kLibraryNameCount = [] {
    std::size_t n = 0;
    while (n < kSharedNames.size() && kSharedNames[n].library) ++n;
    return n;
}();
static_assert([] {
    for (std::size_t i = kLibraryNameCount; i < kSharedNames.size(); ++i)
        if (kSharedNames[i].library) return false;
    return true;
}());
// The reports and the help name the counts in words.
static_assert(kLibraryNameCount == 17 && kSharedNames.size() == 24, "say the new counts where they are named");

// A selection of the names: bit i stands for kSharedNames[i].
using Selection = std::uint32_t;
static_assert(kSharedNames.size() < 32, "a bit of a Selection for each name");
inline constexpr Selection kAllNames = (Selection{1} << kSharedNames.size()) - 1;
// The seventeen that morvalin.dll answers.
inline constexpr Selection kLibraryNames = (Selection{1} << kLibraryNameCount) - 1;

// Where a binding sends the names: to the bridge, which answers all of them
// and passes to the system what morvalin.dll refuses by design; or
// (--direct) to morvalin.dll itself, which answers the seventeen exactly as
// it does, refusals included.
enum class Mode { kBridge, kDirect };

inline constexpr char kLibraryDll[] = "morvalin.dll";
inline constexpr char kBridgeDll[] = "morvalin-bridge.dll";

// The names that a mode binds.
constexpr Selection NamesOf(Mode mode) { return mode == Mode::kBridge ? kAllNames : kLibraryNames; }
// The DLL that a mode binds to unless --dll names another.
constexpr const char *DefaultDll(Mode mode) { return mode == Mode::kBridge ? kBridgeDll : kLibraryDll; }

// The index of `name` in kSharedNames, or -1.
int SharedNameIndex(std::string_view name);

// Whether a module of this name exports `shared` as the system's function:
// user32.dll for the user32 names; kernel32.dll, kernelbase.dll and the
// api-ms-win-core-* sets for the kernel32 names. Case does not matter.
bool SystemDllExports(std::string_view dll, const SharedName &shared);

}  // namespace mvbind
