// Many threads that make their first calls into a freshly loaded bridge at
// the same moment: every call answers as a lone call does. Each case runs in
// a process of its own, so the bridge's first call is really one of these.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "bridge_support.h"

namespace {

constexpr int kThreads = 32;
constexpr int kRounds = 200;

HANDLE g_start;
std::atomic<int> g_wrong{0};

void Expect(bool right) {
    if (!right) g_wrong.fetch_add(1);
}

DWORD WINAPI Caller(void *) {
    WaitForSingleObject(g_start, INFINITE);
    const WCHAR units[] = {0x0104, 0x20AC, L'a', 0};
    for (int round = 0; round < kRounds; ++round) {
        Expect(BRIDGE(GetACP)() == 1257);
        WCHAR wide[4] = {};
        // By the code page's number, which the bridge reads from the library once.
        Expect(BRIDGE(MultiByteToWideChar)(1257, 0, "\xC0\x80", 2, wide, 4) == 2 && wide[0] == 0x0104 &&
               wide[1] == 0x20AC);
        Expect(BRIDGE(MultiByteToWideChar)(CP_UTF8, 0, "\xC3\xA4", 2, wide, 4) == 1 && wide[0] == 0x00E4);
        char bytes[8] = {};
        BOOL used = 7;
        // The library's reverse map, built by the first of these.
        Expect(BRIDGE(WideCharToMultiByte)(CP_ACP, 0, units, -1, bytes, 8, nullptr, &used) == 4 && bytes[0] == '\xC0' &&
               bytes[1] == '\x80' && used == 0);
        DWORD number = 0;
        Expect(BRIDGE(GetLocaleInfoA)(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                                      reinterpret_cast<LPSTR>(&number), 4) == 4 &&
               number == 1257);
        char name[8] = {};
        Expect(BRIDGE(GetLocaleInfoA)(LOCALE_USER_DEFAULT, LOCALE_SNAME, name, 8) == 6 && strcmp(name, "et-EE") == 0);
        Expect(BRIDGE(GetThreadLocale)() == 0x0425);
        Expect(BRIDGE(GetProcAddress)(GetModuleHandleA("kernel32.dll"), "GetACP") ==
               GetProcAddress(bridgetest::Bridge(), "GetACP"));
        Expect(BRIDGE(lstrcmpiA)("abc", "ABC") == 0);
    }
    return 0;
}

TEST(FirstCalls, ManyThreadsAtOnceAnswerAlike) {
    bridgetest::Bridge();  // loading runs none of the bridge's code
    g_start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_start, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(CreateThread(nullptr, 0, Caller, nullptr, 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    SetEvent(g_start);
    EXPECT_EQ(WaitForMultipleObjects(kThreads, threads.data(), TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(g_start);
    EXPECT_EQ(g_wrong.load(), 0);
}

}  // namespace
