// morvalin.dll's eighteen exports as one struct of function pointers, each
// typed as its Windows declaration, and the binding of all of them by name.
// The stress test binds every fresh load of the DLL with it; the benchmark
// binds the same names once in morvalin.dll and once in the system's
// user32.dll and kernel32.dll.
#pragma once

#include <windows.h>

// The seventeen names that morvalin.dll shares with the system, by the system
// DLL that holds each.
#define MORVALIN_KERNEL32_NAMES(X) \
    X(MultiByteToWideChar)         \
    X(WideCharToMultiByte)         \
    X(GetUserDefaultLangID)        \
    X(GetSystemDefaultLangID)      \
    X(GetLocaleInfoA)              \
    X(CompareStringA)
#define MORVALIN_USER32_NAMES(X) \
    X(OemToCharBuffA)            \
    X(OemToCharA)                \
    X(IsCharUpperA)              \
    X(IsCharLowerA)              \
    X(IsCharAlphaA)              \
    X(CharUpperBuffA)            \
    X(CharUpperA)                \
    X(CharToOemBuffA)            \
    X(CharToOemA)                \
    X(CharLowerBuffA)            \
    X(CharLowerA)

namespace exports {

struct Exports {
#define MORVALIN_EXPORT_MEMBER(name) decltype(&::name) name;
    MORVALIN_KERNEL32_NAMES(MORVALIN_EXPORT_MEMBER)
    MORVALIN_USER32_NAMES(MORVALIN_EXPORT_MEMBER)
#undef MORVALIN_EXPORT_MEMBER
    // The library's own name, which <windows.h> does not declare.
    int(WINAPI *GetANSICharset)(void);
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

// The seventeen shared names: the kernel32 ones from `kernel`, the user32
// ones from `user`. Every name is looked up, even after one is missing, so
// that `missing` hears of all of them.
template <class Missing>
bool BindShared(HMODULE user, HMODULE kernel, Exports &e, Missing &missing) {
    bool ok = true;
#define MORVALIN_BIND_KERNEL32(name) ok = BindOne(kernel, #name, e.name, missing) && ok;
#define MORVALIN_BIND_USER32(name) ok = BindOne(user, #name, e.name, missing) && ok;
    MORVALIN_KERNEL32_NAMES(MORVALIN_BIND_KERNEL32)
    MORVALIN_USER32_NAMES(MORVALIN_BIND_USER32)
#undef MORVALIN_BIND_KERNEL32
#undef MORVALIN_BIND_USER32
    return ok;
}

}  // namespace detail

// All eighteen from `module`, morvalin.dll. Missing(HMODULE, const char *name)
// is called for each name not found; the result says whether all were.
template <class Missing>
bool Bind(HMODULE module, Exports &e, Missing missing) {
    const bool shared = detail::BindShared(module, module, e, missing);
    return detail::BindOne(module, "GetANSICharset", e.GetANSICharset, missing) && shared;
}

inline bool Bind(HMODULE module, Exports &e) {
    return Bind(module, e, [](HMODULE, const char *) {});
}

// The system's functions of the seventeen shared names, each from the one of
// user32.dll and kernel32.dll that holds it. GetANSICharset stays null.
template <class Missing>
bool BindSystem(HMODULE user32, HMODULE kernel32, Exports &e, Missing missing) {
    e.GetANSICharset = nullptr;
    return detail::BindShared(user32, kernel32, e, missing);
}

}  // namespace exports
