// Loading and unloading morvalin.dll thousands of times leaves the process's
// memory as it was: without calls, with a conversion that builds the reverse
// map, and with a call of every export. The program loads and frees the DLL
// itself (never through the load-once handle of dll_support), so every load
// is a fresh one.
#include <gtest/gtest.h>

#include "dll_support.h"
// after <windows.h>, which dll_support.h includes
#include <psapi.h>

namespace {

constexpr int kCycles = 2000;
constexpr int kWarmUp = 10;

using dlltest::Census;
using dlltest::ProcessHeap;

// Private bytes of the whole process, from psapi.
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PagefileUsage;
}

// Pages that the process may commit for reasons of its own while the cycles
// run (the C runtime's buffers, Wine's bookkeeping); a map of 512 bytes kept
// per load would add about 1 MiB over the cycles, far beyond this.
constexpr size_t kPrivateSlack = 64 * 1024;

enum class Calls { kNone, kConversion, kEveryExport };

template <class F>
F Get(HMODULE m, const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(m, name)));
}

// A conversion that builds the reverse map and needs a default character.
bool Convert(HMODULE m) {
    const auto toBytes = Get<decltype(&::WideCharToMultiByte)>(m, "WideCharToMultiByte");
    const WCHAR units[] = {L'a', 0x0161, 0x0410, 0};
    char out[4] = {};
    BOOL used = 7;
    return toBytes != nullptr && toBytes(0, 0, units, -1, out, 4, nullptr, &used) == 4 && out[0] == 'a' &&
           out[1] == '\xf0' && out[2] == '?' && out[3] == 0 && used == -1;
}

// One call of each of the other seventeen exports.
bool CallTheOthers(HMODULE m) {
    char s[] = "abc", d[4] = {};
    WCHAR w[4] = {};
    char info[16];
    return Get<decltype(&::MultiByteToWideChar)>(m, "MultiByteToWideChar")(0, 0, "ab", -1, w, 4) == 3 &&
           Get<int(WINAPI *)()>(m, "GetANSICharset")() == 186 &&
           Get<decltype(&::OemToCharBuffA)>(m, "OemToCharBuffA")(s, d, 3) == -1 &&
           Get<decltype(&::OemToCharA)>(m, "OemToCharA")(s, d) == -1 &&
           Get<decltype(&::IsCharUpperA)>(m, "IsCharUpperA")('A') == -1 &&
           Get<decltype(&::IsCharLowerA)>(m, "IsCharLowerA")('a') == -1 &&
           Get<decltype(&::IsCharAlphaA)>(m, "IsCharAlphaA")('1') == 0 &&
           Get<decltype(&::GetUserDefaultLangID)>(m, "GetUserDefaultLangID")() == 0x0425 &&
           Get<decltype(&::GetSystemDefaultLangID)>(m, "GetSystemDefaultLangID")() == 0x0425 &&
           Get<decltype(&::GetLocaleInfoA)>(m, "GetLocaleInfoA")(0x0425, 0x1004, info, 16) == 5 &&
           Get<decltype(&::CompareStringA)>(m, "CompareStringA")(0, 0, "ab", -1, "abc", -1) == 1 &&
           Get<decltype(&::CharUpperBuffA)>(m, "CharUpperBuffA")(s, 3) == 3 &&
           Get<decltype(&::CharUpperA)>(m, "CharUpperA")(s) == s &&
           Get<decltype(&::CharToOemBuffA)>(m, "CharToOemBuffA")(s, d, 3) == -1 &&
           Get<decltype(&::CharToOemA)>(m, "CharToOemA")(s, d) == -1 &&
           Get<decltype(&::CharLowerBuffA)>(m, "CharLowerBuffA")(s, 3) == 3 &&
           Get<decltype(&::CharLowerA)>(m, "CharLowerA")(s) == s;
}

// One load, the calls, one unload; false when something failed.
bool Cycle(Calls calls) {
    HMODULE m = LoadLibraryA("morvalin.dll");
    if (m == nullptr) return false;
    bool ok = true;
    if (calls == Calls::kConversion) ok = Convert(m);
    if (calls == Calls::kEveryExport) ok = Convert(m) && CallTheOthers(m);
    FreeLibrary(m);
    return ok && GetModuleHandleA("morvalin.dll") == nullptr;
}

// kCycles cycles, after a few that let the loader fill what it keeps for
// good (its caches of paths and names). The process heap must then come out
// exactly as it went in, and the private bytes within the slack.
void ExpectNoGrowth(Calls calls) {
    for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(Cycle(calls));
    const Census heapBefore = ProcessHeap();
    const size_t privateBefore = PrivateBytes();
    int failed = 0;
    for (int i = 0; i < kCycles; ++i) failed += Cycle(calls) ? 0 : 1;
    const Census heapAfter = ProcessHeap();
    const size_t privateAfter = PrivateBytes();
    EXPECT_EQ(failed, 0) << "of " << kCycles << " cycles";
    EXPECT_EQ(heapAfter.blocks, heapBefore.blocks);
    EXPECT_EQ(heapAfter.bytes, heapBefore.bytes);
    ASSERT_NE(privateBefore, 0u) << "GetProcessMemoryInfo failed";
    EXPECT_LE(privateAfter, privateBefore + kPrivateSlack);
}

}  // namespace

TEST(LoadCycles, WithoutCalls) { ExpectNoGrowth(Calls::kNone); }

TEST(LoadCycles, WithAConversionThatBuildsTheMap) { ExpectNoGrowth(Calls::kConversion); }

TEST(LoadCycles, WithEveryExport) { ExpectNoGrowth(Calls::kEveryExport); }

// Within one load: the library itself takes nothing from the heap until the
// first accepted WideCharToMultiByte, which takes one block for the map; the
// unload gives back all that the load and the call took.
TEST(LoadCycles, OnlyTheMapIsTakenAndAllIsGivenBack) {
    for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(Cycle(Calls::kConversion));
    const Census unloaded = ProcessHeap();
    HMODULE m = LoadLibraryA("morvalin.dll");
    ASSERT_NE(m, nullptr);
    const Census loaded = ProcessHeap();
    ASSERT_TRUE(CallTheOthers(m));
    const Census others = ProcessHeap();
    EXPECT_EQ(others.blocks, loaded.blocks);
    EXPECT_EQ(others.bytes, loaded.bytes);
    ASSERT_TRUE(Convert(m));
    const Census converted = ProcessHeap();
    EXPECT_EQ(converted.blocks, loaded.blocks + 1);
    EXPECT_GE(converted.bytes, loaded.bytes + 256 * sizeof(WCHAR));
    FreeLibrary(m);
    ASSERT_EQ(GetModuleHandleA("morvalin.dll"), nullptr);
    const Census freed = ProcessHeap();
    EXPECT_EQ(freed.blocks, unloaded.blocks);
    EXPECT_EQ(freed.bytes, unloaded.bytes);

    // And a load with no call at all ends where it began.
    m = LoadLibraryA("morvalin.dll");
    ASSERT_NE(m, nullptr);
    FreeLibrary(m);
    const Census again = ProcessHeap();
    EXPECT_EQ(again.blocks, unloaded.blocks);
    EXPECT_EQ(again.bytes, unloaded.bytes);
}

// The DLL's entry point, called as the loader calls it at DLL_PROCESS_DETACH.
// With a non-null lpvReserved (the process is ending) it must leave the heap
// alone and the map in place; with null (FreeLibrary) it releases the map.
TEST(LoadCycles, DetachAtProcessExitLeavesTheHeapAlone) {
    for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(Cycle(Calls::kConversion));
    const Census unloaded = ProcessHeap();
    HMODULE m = LoadLibraryA("morvalin.dll");
    ASSERT_NE(m, nullptr);
    const unsigned char *base = reinterpret_cast<const unsigned char *>(m);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    using EntryPoint = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
    const auto entry =
        reinterpret_cast<EntryPoint>(reinterpret_cast<uintptr_t>(base + nt->OptionalHeader.AddressOfEntryPoint));

    ASSERT_TRUE(Convert(m));
    const Census built = ProcessHeap();
    EXPECT_EQ(entry(m, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)), TRUE);
    const Census ending = ProcessHeap();
    EXPECT_EQ(ending.blocks, built.blocks) << "the heap was touched while the process ends";
    EXPECT_EQ(ending.bytes, built.bytes);
    ASSERT_TRUE(Convert(m)) << "the map must still answer";
    EXPECT_EQ(ProcessHeap().blocks, built.blocks) << "a second map was built";

    EXPECT_EQ(entry(m, DLL_PROCESS_DETACH, nullptr), TRUE);
    const Census released = ProcessHeap();
    EXPECT_EQ(released.blocks, built.blocks - 1) << "FreeLibrary's detach releases the map";
    EXPECT_LE(released.bytes + 256 * sizeof(WCHAR), built.bytes);
    ASSERT_TRUE(Convert(m)) << "an emptied map is built again";
    EXPECT_EQ(ProcessHeap().blocks, built.blocks);

    FreeLibrary(m);
    ASSERT_EQ(GetModuleHandleA("morvalin.dll"), nullptr);
    const Census freed = ProcessHeap();
    EXPECT_EQ(freed.blocks, unloaded.blocks);
    EXPECT_EQ(freed.bytes, unloaded.bytes);
}
