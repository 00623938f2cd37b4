// MultiByteToWideChar and WideCharToMultiByte of morvalin.dll under Wine.
//
// This program loads and unloads the DLL itself (it never uses the shared,
// load-once handle of dll_support), so every Loaded below is a fresh load
// with an empty reverse map, and the tests can watch the process heap, where
// the map lives, across loads and unloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/codepage_cases.h"
#include "../common/overlap_cases.h"
#include "../common/shape_cases.h"
#include "data/char_tables.h"
#include "dll_support.h"

namespace {

using namespace codepage_cases;

using MultiByteToWideCharFn = decltype(&::MultiByteToWideChar);
using WideCharToMultiByteFn = decltype(&::WideCharToMultiByte);

bool IsLoaded() { return GetModuleHandleA("morvalin.dll") != nullptr; }

// One load of the DLL, freed with the object; the DLL must not be loaded
// before, so the load starts from nothing.
struct Loaded {
    Loaded() {
        EXPECT_FALSE(IsLoaded()) << "morvalin.dll was still loaded";
        module = LoadLibraryA("morvalin.dll");
        if (module == nullptr) {
            ADD_FAILURE() << "LoadLibrary(morvalin.dll) failed: " << GetLastError();
            abort();
        }
        toWide = reinterpret_cast<MultiByteToWideCharFn>(
            reinterpret_cast<void *>(GetProcAddress(module, "MultiByteToWideChar")));
        toBytes = reinterpret_cast<WideCharToMultiByteFn>(
            reinterpret_cast<void *>(GetProcAddress(module, "WideCharToMultiByte")));
        if (toWide == nullptr || toBytes == nullptr) {
            ADD_FAILURE() << "the conversions are not exported";
            abort();
        }
    }
    ~Loaded() { Unload(); }
    void Unload() {
        if (module == nullptr) return;
        FreeLibrary(module);
        module = nullptr;
        EXPECT_FALSE(IsLoaded()) << "morvalin.dll stayed loaded after FreeLibrary";
    }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;

    HMODULE module = nullptr;
    MultiByteToWideCharFn toWide = nullptr;
    WideCharToMultiByteFn toBytes = nullptr;
};

TEST(CodePage, MultiByteToWideCharCases) {
    Loaded dll;
    for (const MultiByteCase &c : MultiByteCases()) Check<dlltest::GuardedBytes, dlltest::GuardedUnits>(c, dll.toWide);
}

TEST(CodePage, WideCharToMultiByteCases) {
    Loaded dll;
    for (const WideCharCase &c : WideCharCases()) Check<dlltest::GuardedBytes, dlltest::GuardedUnits>(c, dll.toBytes);
}

// The system's own MultiByteToWideChar for code page 1257 is the independent
// source for the 244 bytes that the code page assigns; the other 12 carry
// units of our own, those of UnassignedBytes().
TEST(CodePage, EveryByteFollowsCodePage1257) {
    Loaded dll;
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    WCHAR ours[256], system[256];
    ASSERT_EQ(dll.toWide(1257, 0, bytes, 256, ours, 256), 256);
    ASSERT_EQ(::MultiByteToWideChar(1257, 0, bytes, 256, system, 256), 256);

    std::vector<bool> unassigned(256, false);
    for (const auto &[byte, unit] : UnassignedBytes()) {
        unassigned[byte] = true;
        EXPECT_EQ(static_cast<unsigned>(ours[byte]), static_cast<unsigned>(unit)) << "byte " << int{byte};
    }
    for (int b = 0; b < 256; ++b) {
        if (unassigned[static_cast<size_t>(b)]) continue;
        EXPECT_EQ(static_cast<unsigned>(ours[b]), static_cast<unsigned>(system[b])) << "byte " << b;
    }
}

TEST(CodePage, EveryByteComesBack) {
    Loaded dll;
    dlltest::GuardedBytes bytes(256);
    for (int b = 0; b < 256; ++b) bytes.data()[b] = static_cast<unsigned char>(b);
    dlltest::GuardedUnits units(256);
    ASSERT_EQ(dll.toWide(0, 0, bytes.chars(), 256, units.data(), 256), 256);
    dlltest::GuardedBytes back(256);
    BOOL flag = 1;
    ASSERT_EQ(dll.toBytes(0, 0, units.data(), 256, back.chars(), 256, nullptr, &flag), 256);
    EXPECT_EQ(flag, 0);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(back.data()[b], b);
    for (int b : {0x81, 0xA1, 0xA5}) {
        const WCHAR unit = units.data()[b];
        char one = 0;
        flag = 1;
        EXPECT_EQ(dll.toBytes(1257, 0, &unit, 1, &one, 1, nullptr, &flag), 1);
        EXPECT_EQ(static_cast<unsigned char>(one), b);
        EXPECT_EQ(flag, 0);
    }
}

TEST(CodePage, EveryUnitAgreesWithThePlainSearch) {
    Loaded dll;
    CheckEveryUnitAgainstThePlainSearch<dlltest::GuardedBytes, dlltest::GuardedUnits>(morvalin::AnsiToUnicodeTable,
                                                                                      dll.toBytes);
}

// Long counted sources take a bulk path that narrows many units at once and
// looks up only those that are not ASCII: text that mixes ASCII, letters of
// code page 1257, units without a byte and NULs at random places must come
// out exactly as the plain search gives it, unit by unit.
TEST(CodePage, LongMixedTextAgreesWithThePlainSearch) {
    Loaded dll;
    std::vector<WCHAR> letters;
    for (int b = 0x80; b < 256; ++b) letters.push_back(static_cast<WCHAR>(morvalin::AnsiToUnicodeTable[b]));
    const WCHAR withoutByte[] = {0x00A1, 0x00A5, 0x0080, 0x0410, 0xFFFD, 0xD83D, 0x0100 + 0x7F};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        const int length = 1 + static_cast<int>(next() % 3000);
        const unsigned letterShare = next() % 100;  // from all ASCII to all letters
        std::vector<WCHAR> text(static_cast<size_t>(length));
        bool anyWithoutByte = false;
        for (WCHAR &unit : text) {
            const unsigned pick = next() % 100;
            if (pick < letterShare) {
                unit = letters[next() % letters.size()];
            } else if (pick < letterShare + 2 && letterShare < 98) {
                unit = withoutByte[next() % (sizeof withoutByte / sizeof withoutByte[0])];
                anyWithoutByte = true;
            } else if (pick == 99) {
                unit = 0;
            } else {
                unit = static_cast<WCHAR>(1 + next() % 127);
            }
        }
        // The destination may be shorter than the source; it is filled to its size.
        const int size = next() % 4 == 0 ? 1 + static_cast<int>(next() % static_cast<unsigned>(length)) : length;
        dlltest::GuardedBytes bytes(static_cast<size_t>(size));
        const char hash = '#';
        BOOL flag = 1;
        ASSERT_EQ(dll.toBytes(0, 0, text.data(), length, bytes.chars(), size, &hash, &flag), size);
        bool expectDefault = false;
        for (int i = 0; i < size; ++i) {
            unsigned char expected = '#';
            if (!PlainReverseLookup(morvalin::AnsiToUnicodeTable, static_cast<uint16_t>(text[static_cast<size_t>(i)]),
                                    expected))
                expectDefault = true;
            ASSERT_EQ(bytes.data()[i], expected) << "round " << round << ", unit " << i;
        }
        EXPECT_EQ(flag, expectDefault ? -1 : 0) << "round " << round;
        if (size == length) {
            EXPECT_EQ(expectDefault, anyWithoutByte);
        }
    }
}

// Long texts of every shape take the bulk paths, which must give what the
// plain reading of the table gives, element by element.
TEST(CodePage, EveryUnitShapeAgreesWithThePlainSearch) {
    Loaded dll;
    shape_cases::CheckUnitShapes<dlltest::GuardedBytes, dlltest::GuardedUnits>(morvalin::AnsiToUnicodeTable,
                                                                               dll.toBytes);
}

TEST(CodePage, EveryByteShapeAgreesWithTheTable) {
    Loaded dll;
    shape_cases::CheckByteShapes<dlltest::GuardedBytes, dlltest::GuardedUnits>(morvalin::AnsiToUnicodeTable,
                                                                               dll.toWide);
}

// ---- the map in the process heap ---------------------------------------------

using dlltest::Census;
using dlltest::ProcessHeap;

// Only an accepted WideCharToMultiByte call takes storage from the process
// heap, one block for the 256 units, and only once, even when it converts
// nothing.
// A destination laid over its source gets the element-by-element answer at
// every count, whichever path the count takes.
TEST(CodePage, MultiByteToWideCharOverItsSource) {
    Loaded dll;
    overlap_cases::CheckMultiByteToWideCharOverlap(dll.toWide, morvalin::AnsiToUnicodeTable);
}

TEST(CodePage, WideCharToMultiByteOverItsSource) {
    Loaded dll;
    overlap_cases::CheckWideCharToMultiByteOverlap(dll.toBytes, morvalin::AnsiToUnicodeTable);
}

TEST(ReverseMap, OneBlockFromTheFirstAcceptedCall) {
    Loaded dll;
    const char text[] = "abc";
    WCHAR units[4];
    char out[4];
    BOOL flag = 7;
    const Census before = ProcessHeap();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(dll.toWide(0, 0, text, -1, units, 4), 4);
        for (UINT refused : {1u, 1251u, 1252u, 65001u})
            ASSERT_EQ(dll.toBytes(refused, 0, units, -1, out, 4, nullptr, &flag), 0);
    }
    EXPECT_EQ(flag, 7);
    const Census untouched = ProcessHeap();
    EXPECT_EQ(untouched.blocks, before.blocks);
    EXPECT_EQ(untouched.bytes, before.bytes);

    EXPECT_EQ(dll.toBytes(0, 0, units, 0, out, 4, nullptr, &flag), 0);
    EXPECT_EQ(flag, 0);
    const Census built = ProcessHeap();
    EXPECT_EQ(built.blocks, before.blocks + 1);
    EXPECT_GE(built.bytes, before.bytes + 256 * sizeof(WCHAR));

    for (int i = 0; i < 50; ++i) ASSERT_EQ(dll.toBytes(0, 0, units, -1, out, 4, nullptr, &flag), 4);
    EXPECT_STREQ(out, "abc");
    const Census after = ProcessHeap();
    EXPECT_EQ(after.blocks, built.blocks);
    EXPECT_EQ(after.bytes, built.bytes);
}

// Unloading returns the map: thousands of load, convert and unload cycles
// leave the process heap as it was, give or take what the loader keeps.
TEST(ReverseMap, LoadConvertUnloadCyclesDoNotGrowTheHeap) {
    const WCHAR units[] = {L'a', 0x0161, 0x0410, 0};
    auto cycle = [&] {
        Loaded dll;
        char out[4];
        BOOL flag = 7;
        ASSERT_EQ(dll.toBytes(0, 0, units, -1, out, 4, nullptr, &flag), 4);
        ASSERT_EQ(std::string(out, 4), std::string("a\xF0?\0", 4));
        ASSERT_EQ(flag, -1);
    };
    for (int i = 0; i < 100; ++i) cycle();
    const Census before = ProcessHeap();
    constexpr int kCycles = 3000;
    for (int i = 0; i < kCycles; ++i) {
        cycle();
        if (::testing::Test::HasFatalFailure()) return;
    }
    const Census after = ProcessHeap();
    // A map kept per load would add kCycles blocks of 512 bytes.
    EXPECT_LT(after.blocks, before.blocks + kCycles / 10);
    EXPECT_LT(after.bytes, before.bytes + kCycles * 256 * sizeof(WCHAR) / 10);
}

// ---- many first calls at once ------------------------------------------------

constexpr int kThreads = 16;
constexpr int kLoads = 50;

// Latvian and Estonian letters, which sit above 0x7F in code page 1257, ASCII,
// two units without a byte, and the terminator.
const WCHAR kText[] = {0x0100, 0x010D, 0x0113, 0x0123, 0x012B, 0x0137, 0x013C, 0x0146, 0x0161, 0x016B, 0x017E,
                       L' ',   0x00F5, 0x00E4, 0x00F6, 0x00FC, L'A',   L'z',   0x0410, 0xFFFD, 0};
const unsigned char kBytes[] = {0xC2, 0xE8, 0xE7, 0xEC, 0xEE, 0xED, 0xEF, 0xF2, 0xF0, 0xFB, 0xFE,
                                0x20, 0xF5, 0xE4, 0xF6, 0xFC, 0x41, 0x7A, 0x3F, 0x3F, 0x00};
constexpr int kLength = static_cast<int>(sizeof kText / sizeof kText[0]);

struct Racer {
    WideCharToMultiByteFn toBytes = nullptr;
    HANDLE go = nullptr;
    volatile LONG *ready = nullptr;
    int shape = 0;
    int firstResult = -2;
    BOOL firstFlag = 7;
    int result = -2;
    BOOL flag = 7;
    unsigned char bytes[kLength] = {};
};

// Each thread's first call is accepted and builds the map, whatever its
// counts: a conversion, a size query, a source length of 0, or a destination
// too small for the text.
DWORD WINAPI RunRacer(void *argument) {
    Racer &r = *static_cast<Racer *>(argument);
    char first[kLength];
    InterlockedIncrement(r.ready);
    WaitForSingleObject(r.go, INFINITE);
    switch (r.shape) {
        case 0: r.firstResult = r.toBytes(0, 0, kText, -1, first, kLength, nullptr, &r.firstFlag); break;
        case 1: r.firstResult = r.toBytes(1257, 0, kText, -1, nullptr, 0, nullptr, &r.firstFlag); break;
        case 2: r.firstResult = r.toBytes(0, 0, kText, 0, first, kLength, nullptr, &r.firstFlag); break;
        default: r.firstResult = r.toBytes(0, 0, kText, -1, first, 11, nullptr, &r.firstFlag); break;
    }
    r.result = r.toBytes(0, 0, kText, kLength, reinterpret_cast<char *>(r.bytes), kLength, nullptr, &r.flag);
    return 0;
}

TEST(ReverseMap, ManyThreadsMakeTheFirstCallOfAFreshLoad) {
    const int expectedFirst[] = {kLength, kLength, 0, 11};
    const Census before = ProcessHeap();
    for (int load = 0; load < kLoads; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        Loaded dll;
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(go, nullptr);
        volatile LONG ready = 0;
        Racer racers[kThreads];
        HANDLE threads[kThreads];
        for (int t = 0; t < kThreads; ++t) {
            racers[t].toBytes = dll.toBytes;
            racers[t].go = go;
            racers[t].ready = &ready;
            racers[t].shape = t % 4;
            threads[t] = CreateThread(nullptr, 0, RunRacer, &racers[t], 0, nullptr);
            ASSERT_NE(threads[t], nullptr);
        }
        // Let them go only once every one of them is waiting.
        while (ready < kThreads) SwitchToThread();
        SetEvent(go);
        ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 60000), WAIT_OBJECT_0);
        for (HANDLE thread : threads) CloseHandle(thread);
        CloseHandle(go);

        for (int t = 0; t < kThreads; ++t) {
            const Racer &r = racers[t];
            EXPECT_EQ(r.firstResult, expectedFirst[r.shape]) << "thread " << t;
            // Only a full conversion reaches the two units without a byte.
            EXPECT_EQ(r.firstFlag, r.shape == 0 ? -1 : 0) << "thread " << t;
            EXPECT_EQ(r.result, kLength) << "thread " << t;
            EXPECT_EQ(r.flag, -1) << "thread " << t;
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.bytes), kLength),
                      std::string(reinterpret_cast<const char *>(kBytes), kLength))
                << "thread " << t;
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Each unload returned the one map of its load: a second map built by a
    // racing thread would stay behind, 512 bytes a time.
    const Census after = ProcessHeap();
    EXPECT_LT(after.bytes, before.bytes + kLoads * 256 * sizeof(WCHAR) / 4);
}

}  // namespace
