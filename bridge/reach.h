// What the bridge reaches, and the guard on each way there.
//
// morvalin.dll's exports are imported at load time under Morvalin<name>, and
// the system's kernel32 functions of the bridge's names under System<name>
// (the import libraries map each such symbol to the DLL's own name), so that
// the bridge can define MultiByteToWideChar, GetProcAddress and the others
// against the SDK's declarations and still call both the library's and the
// system's function of the same name. The loader fills every slot before the
// bridge runs: there is nothing to look up, and nothing to set up, at the
// first call.
//
// A slot can still lead back into the bridge: a bridge loaded in the place
// of a system DLL or of morvalin.dll imports from itself, and a bridge whose
// own import table was bound has its system slots pointing at the bridge or
// at morvalin.dll. Calling such a slot would call the bridge's own entry
// again with the same arguments, which the compiler makes a jump: a program
// would hang. So every call through a slot of a shared name first holds the
// slot against the bridge's own entry of that name and morvalin.dll's.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "langfunc.h"

#define MORVALIN_EXPORT(ordinal, name, bytes, dll) extern "C" __declspec(dllimport) decltype(::name) Morvalin##name;
#include "../src/exports.inc"

#define MORVALIN_BRIDGE_SYSTEM_KERNEL32(name) extern "C" __declspec(dllimport) decltype(::name) System##name;
#define MORVALIN_BRIDGE_SYSTEM_USER32(name)
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) MORVALIN_BRIDGE_SYSTEM_##dll(name)
#include "exports.inc"
#undef MORVALIN_BRIDGE_SYSTEM_KERNEL32
#undef MORVALIN_BRIDGE_SYSTEM_USER32

namespace bridge {

// The address of a function, hidden from the optimiser: the compiler may
// otherwise take two functions that it sees declared apart for two
// addresses, and fold the comparison away.
template <class F>
inline uintptr_t AddressOf(F *function) {
    uintptr_t address = reinterpret_cast<uintptr_t>(function);
    asm("" : "+r"(address));
    return address;
}

// Whether the slot `system` of a system function leads somewhere else than
// the bridge's entry `own` of the same name, and than morvalin.dll's
// `library` where the library has one.
template <class F>
inline bool ReachesSystem(F *system, F *own) {
    return AddressOf(system) != AddressOf(own);
}
template <class F>
inline bool ReachesSystem(F *system, F *own, F *library) {
    return ReachesSystem(system, own) && AddressOf(system) != AddressOf(library);
}

// Whether the slot `library` of morvalin.dll's function leads somewhere else
// than the bridge's own entry of the same name.
template <class F>
inline bool ReachesLibrary(F *library, F *own) {
    return AddressOf(library) != AddressOf(own);
}

// A failure as the system's functions give it: 0 (or null), with `error` as
// the last error.
inline int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// What a call returns that would have gone round in a circle: the failure
// that a missing function gives.
inline int Unreachable() { return Fail(ERROR_PROC_NOT_FOUND); }

// The fixed locale, as morvalin.dll's exports give it: its language
// identifier as an LCID of the default sort, and the ANSI code page that its
// locale strings name (0 if that string cannot be had).
inline LCID FixedLocale() { return MAKELCID(MorvalinGetUserDefaultLangID(), SORT_DEFAULT); }
UINT FixedAnsiCodePage();

// The number that morvalin.dll's string of `type` for `locale` spells, in the
// selector's radix, if `type` is a number's selector and the whole string
// spells one.
bool LibraryNumber(LCID locale, LCTYPE type, DWORD &value);

// Whether the calling thread runs in a thread locale that the program set.
bool ProgramSetThreadLocale();

}  // namespace bridge
