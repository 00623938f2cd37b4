// Many threads in morvalin.dll at once. Every thread calls every export on
// buffers of its own and compares each answer with the answers that one
// thread got beforehand; and over many fresh loads of the DLL, the first
// call that every thread makes is WideCharToMultiByte, so that they race the
// one-time build of the reverse map.
//
// The program loads and frees the DLL itself (never through the load-once
// handle of dll_support), so each load below starts with an empty map.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../common/exports.h"
#include "dll_support.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 200;  // full sets of calls per thread in the steady test
constexpr int kLoads = 100;   // fresh loads raced by all threads

using Bytes = std::vector<unsigned char>;

// The eighteen exports of one load, typed as <windows.h> declares them.
using exports::Exports;

// One load of the DLL, freed with the object.
struct Loaded {
    Loaded() {
        module = LoadLibraryA("morvalin.dll");
        if (module == nullptr || !exports::Bind(module, fn)) {
            ADD_FAILURE() << "cannot load and bind morvalin.dll: " << GetLastError();
            abort();
        }
    }
    ~Loaded() {
        FreeLibrary(module);
        EXPECT_EQ(GetModuleHandleA("morvalin.dll"), nullptr) << "morvalin.dll stayed loaded";
    }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    HMODULE module = nullptr;
    Exports fn{};
};

// ---- one full set of calls ---------------------------------------------------

void Put(Bytes &out, long v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * i)));
}
void Put(Bytes &out, const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    out.insert(out.end(), b, b + n);
}

// The units of code page 1257 and some without a byte: the text that the
// reverse map is searched for.
std::vector<WCHAR> SearchText(const Exports &fn) {
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    std::vector<WCHAR> units(256);
    fn.MultiByteToWideChar(0, 0, bytes, 256, units.data(), 256);
    static const WCHAR kWithoutByte[] = {0x0410, 0xFFFD, 0xD83D, 0xDE00, 0x00A1, 0x0080};
    units.insert(units.end(), kWithoutByte, kWithoutByte + 6);
    return units;
}

void CallConversions(const Exports &fn, Bytes &out) {
    const std::vector<WCHAR> units = SearchText(fn);
    Put(out, units.data(), units.size() * sizeof(WCHAR));
    std::vector<char> bytes(units.size() + 8, '#');
    BOOL used = 7;
    Put(out, fn.WideCharToMultiByte(0, 0, units.data(), static_cast<int>(units.size()), bytes.data(),
                                    static_cast<int>(bytes.size()), "*", &used));
    Put(out, used);
    Put(out, bytes.data(), bytes.size());
    used = 7;
    Put(out, fn.WideCharToMultiByte(1257, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr, &used));
    Put(out, used);
    const WCHAR text[] = {L'a', 0x0161, 0x0410, 0};
    Put(out, fn.WideCharToMultiByte(0, 0, text, -1, bytes.data(), 3, nullptr, &used));
    Put(out, used);
    Put(out, fn.WideCharToMultiByte(1252, 0, text, -1, bytes.data(), 4, nullptr, &used));
    WCHAR wide[8] = {};
    Put(out, fn.MultiByteToWideChar(1257, 0, "\xe4\xf5", -1, wide, 8));
    Put(out, wide, sizeof wide);
}

void CallCase(const Exports &fn, Bytes &out) {
    char s[256];
    for (int i = 0; i < 255; ++i) s[i] = static_cast<char>(i + 1);
    s[255] = 0;
    Put(out, fn.CharUpperA(s) == s);
    Put(out, s, sizeof s);
    Put(out, fn.CharLowerA(s) == s);
    Put(out, s, sizeof s);
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    Put(out, static_cast<long>(fn.CharUpperBuffA(all, 256)));
    Put(out, all, sizeof all);
    Put(out, static_cast<long>(fn.CharLowerBuffA(all, 200)));
    Put(out, all, sizeof all);
    Put(out, static_cast<long>(fn.CharLowerBuffA(all, 0xFFFFFFFFu)));
    for (int c = 0; c < 256; ++c) {
        Put(out, static_cast<long>(
                     reinterpret_cast<uintptr_t>(fn.CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c))))));
        Put(out, static_cast<long>(
                     reinterpret_cast<uintptr_t>(fn.CharLowerA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c))))));
        const CHAR ch = static_cast<CHAR>(c);
        out.push_back(static_cast<unsigned char>((fn.IsCharAlphaA(ch) & 1) | (fn.IsCharLowerA(ch) & 2) |
                                                 (fn.IsCharUpperA(ch) & 4)));
    }
}

void CallOem(const Exports &fn, Bytes &out) {
    char s[256], d[256];
    for (int i = 0; i < 255; ++i) s[i] = static_cast<char>(i + 1);
    s[255] = 0;
    memset(d, 'X', sizeof d);
    Put(out, fn.CharToOemA(s, d));
    Put(out, d, sizeof d);
    Put(out, fn.OemToCharA(s, d));
    Put(out, d, sizeof d);
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    Put(out, fn.CharToOemBuffA(all, d, 256));
    Put(out, d, sizeof d);
    Put(out, fn.OemToCharBuffA(d, d, 256));
    Put(out, d, sizeof d);
}

void CallCompare(const Exports &fn, Bytes &out) {
    static const char *const kWords[] = {"",    "a",   "ab",   "abc",   "ABC",    "a-c",   "-b",       "a--b",
                                         "a-b", "a'b", "coop", "co-op", "O'Neil", "oneil", "\xa8\xc6", "\xb8\xe6"};
    for (DWORD flags : {0x0u, 0x1u, 0x1000u, 0x1001u})
        for (const char *a : kWords)
            for (const char *b : kWords) {
                out.push_back(static_cast<unsigned char>(fn.CompareStringA(0x0425, flags, a, -1, b, -1)));
                out.push_back(static_cast<unsigned char>(
                    fn.CompareStringA(0x0425, flags, a, static_cast<int>(strlen(a)), b, 2 < strlen(b) ? 2 : -1)));
            }
}

void CallLocale(const Exports &fn, Bytes &out) {
    char buf[128];
    for (LCTYPE t = 0; t <= 0x1015; t = t == 91 ? 0x1000 : t + 1) {
        memset(buf, 'X', sizeof buf);
        Put(out, fn.GetLocaleInfoA(0x0425, t, buf, sizeof buf));
        Put(out, buf, sizeof buf);
        Put(out, fn.GetLocaleInfoA(0x0425, t | 0x80000000u, nullptr, 0));
        Put(out, fn.GetLocaleInfoA(0x0425, t, buf, 3));
    }
    Put(out, fn.GetLocaleInfoA(0x0409, 2, buf, sizeof buf));
    Put(out, fn.GetUserDefaultLangID());
    Put(out, fn.GetSystemDefaultLangID());
    Put(out, fn.GetANSICharset());
}

// Every export, with the answers written out in order.
Bytes CallEverything(const Exports &fn) {
    Bytes out;
    out.reserve(64 * 1024);
    CallConversions(fn, out);
    CallCase(fn, out);
    CallOem(fn, out);
    CallCompare(fn, out);
    CallLocale(fn, out);
    return out;
}

// ---- threads -------------------------------------------------------------------

struct Worker {
    const Exports *fn = nullptr;
    const Bytes *expected = nullptr;
    const Bytes *expectedFirst = nullptr;  // the first call's answer, when racing
    volatile LONG *ready = nullptr;
    volatile LONG *go = nullptr;
    int rounds = 0;
    int wrong = 0;
    int firstWrong = 0;
};

// The first call: letters of code page 1257 above 0x7F, ASCII, and units
// without a byte, through WideCharToMultiByte into the thread's stack, with
// nothing allocated before it, so that the threads reach the reverse map as
// close together as they can.
const WCHAR kRaceText[] = {0x0100, 0x010D, 0x0113, 0x0123, 0x012B, 0x0137, 0x013C, 0x0146, 0x0161, 0x016B,
                           0x017E, 0x00F5, 0x00E4, 0x00F6, 0x00FC, 0x20AC, 0x02D9, L'A',   L'z',   L' ',
                           0x0410, 0xFFFD, 0x00A1, 0xD83D, 0xDE00, 0x0080, 0x00FF, 0x0001, 0x007F, 0};
constexpr int kRaceLength = static_cast<int>(sizeof kRaceText / sizeof kRaceText[0]);

Bytes FirstCall(const Exports &fn) {
    char out[kRaceLength + 4];
    BOOL used = 7;
    const int r = fn.WideCharToMultiByte(0, 0, kRaceText, -1, out, kRaceLength + 4, nullptr, &used);
    Bytes answer;
    Put(answer, r);
    Put(answer, used);
    Put(answer, out, static_cast<size_t>(kRaceLength));
    return answer;
}

DWORD WINAPI Work(void *argument) {
    Worker &w = *static_cast<Worker *>(argument);
    InterlockedIncrement(w.ready);
    // All of them start together: a busy wait, so that the threads that have
    // a core leave it within nanoseconds of each other (on a machine with
    // fewer cores than threads, giving the core up now and then).
    for (unsigned spins = 0; *w.go == 0; ++spins)
        if (spins % 4096 == 4095) SwitchToThread();
    if (w.expectedFirst != nullptr && FirstCall(*w.fn) != *w.expectedFirst) ++w.firstWrong;
    for (int r = 0; r < w.rounds; ++r)
        if (CallEverything(*w.fn) != *w.expected) ++w.wrong;
    return 0;
}

// Runs kThreads workers to the end and returns the sum of their wrong answers.
void RunWorkers(const Exports &fn, const Bytes &expected, const Bytes *expectedFirst, int rounds, int &wrong,
                int &firstWrong) {
    volatile LONG ready = 0, go = 0;
    Worker workers[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        workers[t] = Worker{&fn, &expected, expectedFirst, &ready, &go, rounds, 0, 0};
        threads[t] = CreateThread(nullptr, 0, Work, &workers[t], 0, nullptr);
        ASSERT_NE(threads[t], nullptr);
    }
    while (ready < kThreads) SwitchToThread();
    InterlockedExchange(&go, 1);
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (int t = 0; t < kThreads; ++t) {
        CloseHandle(threads[t]);
        wrong += workers[t].wrong;
        firstWrong += workers[t].firstWrong;
    }
}

}  // namespace

TEST(Stress, EveryExportFromManyThreadsAtOnce) {
    Loaded dll;
    const Bytes expected = CallEverything(dll.fn);
    ASSERT_EQ(CallEverything(dll.fn), expected);  // one thread agrees with itself
    int wrong = 0, firstWrong = 0;
    RunWorkers(dll.fn, expected, nullptr, kRounds, wrong, firstWrong);
    EXPECT_EQ(wrong, 0) << "of " << kThreads * kRounds << " full sets of calls";
}

// After each fresh load, every thread's first call is WideCharToMultiByte,
// and the first of them builds the map while the others wait for it; then
// each goes on with every export. The expected answers come from one thread
// of an earlier load.
TEST(Stress, FreshLoadsRacedByAllThreads) {
    Bytes expected, expectedFirst;
    {
        Loaded dll;
        expectedFirst = FirstCall(dll.fn);
        expected = CallEverything(dll.fn);
    }
    int wrong = 0, firstWrong = 0;
    for (int load = 0; load < kLoads; ++load) {
        Loaded dll;
        RunWorkers(dll.fn, expected, &expectedFirst, 1, wrong, firstWrong);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(firstWrong, 0) << "of " << kLoads * kThreads << " first calls";
    EXPECT_EQ(wrong, 0) << "of " << kLoads * kThreads << " full sets of calls";
}
