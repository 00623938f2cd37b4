// A DLL bound to the bridge that calls it from its own DllMain, loaded at
// run time while other threads make their first calls into the bridge: the
// loader lock is held by one, the bridge's first calls run on all, and none
// waits for another.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "bridge_support.h"

namespace {

std::atomic<bool> g_go{false};
std::atomic<int> g_wrong{0};

DWORD WINAPI Caller(void *) {
    HMODULE bridge = LoadLibraryA("morvalin-bridge.dll");
    if (bridge == nullptr) return 1;
    auto acp = bridgetest::ExportOf<decltype(&::GetACP)>(bridge, "GetACP");
    auto toWide = bridgetest::ExportOf<decltype(&::MultiByteToWideChar)>(bridge, "MultiByteToWideChar");
    while (!g_go.load()) SwitchToThread();
    for (int i = 0; i < 2000; ++i) {
        WCHAR unit = 0;
        if (acp() != 1257 || toWide(CP_UTF8, 0, "\xC3\xA4", 2, &unit, 1) != 1 || unit != 0x00E4) g_wrong.fetch_add(1);
    }
    return 0;
}

TEST(DllMain, CallsThroughTheBridgeWhileOthersMakeTheirFirstCalls) {
    std::vector<HANDLE> threads;
    for (int i = 0; i < 8; ++i) threads.push_back(CreateThread(nullptr, 0, Caller, nullptr, 0, nullptr));
    g_go.store(true);
    HMODULE caller = LoadLibraryA("bridge_dllmain_caller.dll");
    ASSERT_NE(caller, nullptr) << GetLastError();
    ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);
    auto answers = bridgetest::ExportOf<const char *(*)()>(caller, "DllMainAnswers");
    ASSERT_NE(answers, nullptr);
    const std::string text = answers();
    EXPECT_EQ(text.substr(0, text.find(';')), "process attach:  all right") << text;
    EXPECT_NE(text.find(" 0 wrong"), std::string::npos) << text;
    EXPECT_EQ(g_wrong.load(), 0);
    FreeLibrary(caller);
}

}  // namespace
