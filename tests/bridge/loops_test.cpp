// A bridge whose import slots lead back to itself or to morvalin.dll where it
// expects the system (its own file bound, as by a binding run over it), or
// to itself where it expects morvalin.dll (a bridge loaded under the
// library's name): every call returns, with 0 and ERROR_PROC_NOT_FOUND where
// it cannot be answered, instead of calling itself for ever. The slots are
// set here in memory as such a binding would have set them in the file.
#include <gtest/gtest.h>

#include <functional>

#include "bridge_support.h"

namespace {

using bridgetest::Bridge;

struct Outcome {
    uintptr_t result;
    DWORD error;
};

struct Call {
    std::function<uintptr_t()> call;
    Outcome outcome;
};

DWORD WINAPI RunCall(void *argument) {
    auto *call = static_cast<Call *>(argument);
    SetLastError(0);
    call->outcome.result = call->call();
    call->outcome.error = GetLastError();
    return 0;
}

// The call on a thread of its own, which must end within seconds.
Outcome Returns(const std::function<uintptr_t()> &function) {
    Call call{function, {~uintptr_t{0}, 0}};
    HANDLE thread = CreateThread(nullptr, 0, RunCall, &call, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    const DWORD waited = WaitForSingleObject(thread, 10000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the call does not return: it goes round in a circle";
    if (waited != WAIT_OBJECT_0) ExitProcess(3);  // the thread spins for ever
    CloseHandle(thread);
    return call.outcome;
}

enum class Target { kBridge, kLibrary };

struct Case {
    const char *what;
    const char *slotDll;   // whose slot is set
    const char *slotName;  // and which
    Target target;         // to the bridge's own export of that name, or morvalin.dll's
    std::function<uintptr_t()> call;
    uintptr_t result;  // what the call returns then
    DWORD error;       // and the last error it leaves
};

uintptr_t ToWide(UINT codePage) {
    WCHAR units[8];
    return static_cast<uintptr_t>(BRIDGE(MultiByteToWideChar)(codePage, 0, "abc", 3, units, 8));
}

uintptr_t ToBytes(UINT codePage) {
    char bytes[8];
    return static_cast<uintptr_t>(BRIDGE(WideCharToMultiByte)(codePage, 0, L"abc", 3, bytes, 8, nullptr, nullptr));
}

uintptr_t LocaleInfo(LCID locale, LCTYPE type) {
    char data[16];
    return static_cast<uintptr_t>(BRIDGE(GetLocaleInfoA)(locale, type, data, sizeof data));
}

TEST(Loops, EveryCallReturns) {
    const Case cases[] = {
        // Without the library's locale strings the ANSI code page is not
        // known: 0. First, before any call has read it.
        {"GetACP(), morvalin.dll's GetLocaleInfoA slot the bridge's", "morvalin.dll", "GetLocaleInfoA", Target::kBridge,
         [] { return static_cast<uintptr_t>(BRIDGE(GetACP)()); }, 0, 0},
        {"MultiByteToWideChar(CP_UTF8), kernel32's slot bound to the bridge", "kernel32.dll", "MultiByteToWideChar",
         Target::kBridge, [] { return ToWide(CP_UTF8); }, 0, ERROR_PROC_NOT_FOUND},
        {"MultiByteToWideChar(CP_UTF8), kernel32's slot bound to morvalin.dll", "kernel32.dll", "MultiByteToWideChar",
         Target::kLibrary, [] { return ToWide(CP_UTF8); }, 0, ERROR_PROC_NOT_FOUND},
        {"MultiByteToWideChar(CP_ACP), morvalin.dll's slot the bridge's", "morvalin.dll", "MultiByteToWideChar",
         Target::kBridge, [] { return ToWide(CP_ACP); }, 0, ERROR_PROC_NOT_FOUND},
        {"WideCharToMultiByte(CP_UTF8), kernel32's slot bound to the bridge", "kernel32.dll", "WideCharToMultiByte",
         Target::kBridge, [] { return ToBytes(CP_UTF8); }, 0, ERROR_PROC_NOT_FOUND},
        {"WideCharToMultiByte(CP_UTF8), kernel32's slot bound to morvalin.dll", "kernel32.dll", "WideCharToMultiByte",
         Target::kLibrary, [] { return ToBytes(CP_UTF8); }, 0, ERROR_PROC_NOT_FOUND},
        {"WideCharToMultiByte(CP_ACP), morvalin.dll's slot the bridge's", "morvalin.dll", "WideCharToMultiByte",
         Target::kBridge, [] { return ToBytes(CP_ACP); }, 0, ERROR_PROC_NOT_FOUND},
        {"GetLocaleInfoA(0x0409), kernel32's slot bound to the bridge", "kernel32.dll", "GetLocaleInfoA",
         Target::kBridge, [] { return LocaleInfo(0x0409, LOCALE_SDAYNAME1); }, 0, ERROR_PROC_NOT_FOUND},
        {"GetLocaleInfoA(0x0409), kernel32's slot bound to morvalin.dll", "kernel32.dll", "GetLocaleInfoA",
         Target::kLibrary, [] { return LocaleInfo(0x0409, LOCALE_SDAYNAME1); }, 0, ERROR_PROC_NOT_FOUND},
        {"GetLocaleInfoA(LOCALE_USER_DEFAULT), morvalin.dll's slot the bridge's", "morvalin.dll", "GetLocaleInfoA",
         Target::kBridge, [] { return LocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDAYNAME1); }, 0, ERROR_PROC_NOT_FOUND},
        {"GetProcAddress, kernel32's slot bound to the bridge", "kernel32.dll", "GetProcAddress", Target::kBridge,
         [] { return reinterpret_cast<uintptr_t>(BRIDGE(GetProcAddress)(GetModuleHandleA("kernel32.dll"), "GetACP")); },
         0, ERROR_PROC_NOT_FOUND},
        // A thread locale that cannot be asked for is taken for the default.
        {"GetThreadLocale, kernel32's slot bound to the bridge", "kernel32.dll", "GetThreadLocale", Target::kBridge,
         [] { return static_cast<uintptr_t>(BRIDGE(GetThreadLocale)()); }, 0x0425, 0},
        {"MultiByteToWideChar(CP_THREAD_ACP), kernel32's GetUserDefaultLCID bound to the bridge", "kernel32.dll",
         "GetUserDefaultLCID", Target::kBridge, [] { return ToWide(CP_THREAD_ACP); }, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void **slot = bridgetest::ImportSlot(Bridge(), c.slotDll, c.slotName);
        ASSERT_NE(slot, nullptr) << "the bridge imports no " << c.slotName << " from " << c.slotDll;
        HMODULE to = c.target == Target::kBridge ? Bridge() : bridgetest::Library();
        void *target = reinterpret_cast<void *>(GetProcAddress(to, c.slotName));
        ASSERT_NE(target, nullptr);
        void *original = *slot;
        bridgetest::Rebind(slot, target);
        const Outcome outcome = Returns(c.call);
        bridgetest::Rebind(slot, original);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.error, c.error);
    }
    // And with the slots as the loader filled them, the same calls answer.
    EXPECT_EQ(ToWide(CP_UTF8), 3u);
    EXPECT_EQ(ToBytes(CP_ACP), 3u);
    EXPECT_EQ(BRIDGE(GetACP)(), 1257u);
}

}  // namespace
