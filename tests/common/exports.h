// morvalin.dll's eighteen exports as one struct of function pointers, each
// typed as its declaration (<windows.h>'s, GetANSICharset's in langfunc.h),
// and the binding of all of them by name, made from the DLL's export list.
// The stress test binds every fresh load of the DLL with it; the benchmark
// binds the same names once in morvalin.dll and once in the system's
// user32.dll and kernel32.dll.
#pragma once

#include <windows.h>

#include "../../include/langfunc.h"

namespace exports {

// One member for each row of the DLL's export list.
struct Exports {
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) decltype(&::name) name;
#include "../../src/exports.inc"
};

namespace detail {

// `name` from `module` (nothing from a null module) into `slot`; a name not
// found is handed to `missing` with its module.
template <class F, class Missing>
bool BindOne(HMODULE module, const char *name, F &slot, Missing &missing) {
    FARPROC proc = module != nullptr ? GetProcAddress(module, name) : nullptr;
    slot = reinterpret_cast<F>(reinterpret_cast<void *>(proc));
    if (proc == nullptr) missing(module, name);
    return proc != nullptr;
}

// Every export by name: the kernel32 names from `kernel`, the user32 ones
// from `user`, the library's own from `own`, or none where `own` is null
// (those stay null and are not missed). Every name is looked up, even after
// one is missing, so that `missing` hears of all of them.
template <class Missing>
bool BindAll(HMODULE user, HMODULE kernel, HMODULE own, Exports &e, Missing &missing) {
    bool ok = true;
#define MORVALIN_BIND_KERNEL32(name) ok = BindOne(kernel, #name, e.name, missing) && ok;
#define MORVALIN_BIND_USER32(name) ok = BindOne(user, #name, e.name, missing) && ok;
#define MORVALIN_BIND_OWN(name) \
    e.name = nullptr;           \
    if (own != nullptr) ok = BindOne(own, #name, e.name, missing) && ok;
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) MORVALIN_BIND_##dll(name)
#include "../../src/exports.inc"
#undef MORVALIN_BIND_KERNEL32
#undef MORVALIN_BIND_USER32
#undef MORVALIN_BIND_OWN
    return ok;
}

}  // namespace detail

// All eighteen from `module`, morvalin.dll. Missing(HMODULE, const char *name)
// is called for each name not found; the result says whether all were.
template <class Missing>
bool Bind(HMODULE module, Exports &e, Missing missing) {
    return detail::BindAll(module, module, module, e, missing);
}

inline bool Bind(HMODULE module, Exports &e) {
    return Bind(module, e, [](HMODULE, const char *) {});
}

// The system's functions of the seventeen shared names, each from the one of
// user32.dll and kernel32.dll that holds it. GetANSICharset stays null.
template <class Missing>
bool BindSystem(HMODULE user32, HMODULE kernel32, Exports &e, Missing missing) {
    return detail::BindAll(user32, kernel32, nullptr, e, missing);
}

}  // namespace exports
