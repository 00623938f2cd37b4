// The boundary of morvalin.dll as a host meets it: export names and ordinals,
// the stdcall stack discipline and BOOL results of every export, the PE
// headers of the file itself, and unloading and loading again.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "data/char_tables.h"
#include "dll_support.h"
#include "langfunc.h"
#include "pe_file.h"
#include "stdcall_probe.h"

namespace {

// ---------------------------------------------------------------------------
// The export table a host binds against, as this test states it.

struct ExportRow {
    unsigned ordinal;
    const char *name;
    uint32_t bytes;  // argument bytes the callee removes
};

constexpr ExportRow kExports[] = {
    {1, "MultiByteToWideChar", 24}, {2, "WideCharToMultiByte", 32},
    {3, "GetANSICharset", 0},       {4, "OemToCharBuffA", 12},
    {5, "OemToCharA", 8},           {6, "IsCharUpperA", 4},
    {7, "IsCharLowerA", 4},         {8, "IsCharAlphaA", 4},
    {9, "GetUserDefaultLangID", 0}, {10, "GetSystemDefaultLangID", 0},
    {11, "GetLocaleInfoA", 16},     {12, "CompareStringA", 24},
    {13, "CharUpperBuffA", 8},      {14, "CharUpperA", 4},
    {15, "CharToOemBuffA", 12},     {16, "CharToOemA", 8},
    {17, "CharLowerBuffA", 8},      {18, "CharLowerA", 4},
};
constexpr size_t kExportCount = sizeof kExports / sizeof kExports[0];
static_assert(kExportCount == 18, "eighteen exports");

// The export list (exports.inc), which the DLL's .def and every other list
// of the names are made from. The table above is this test's own statement
// of the exports, written apart from it; the list must say the same.
constexpr ExportRow kListed[] = {
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) {ordinal, #name, bytes},
#include "exports.inc"
};

// The list's byte counts must also be what a host's declarations push (the
// system's from <windows.h>, GetANSICharset's from langfunc.h), or a host
// compiled against them would unbalance its stack: every argument takes a
// 32-bit slot.
template <class F>
struct ArgumentBytes;
template <class R, class... A>
struct ArgumentBytes<R(WINAPI *)(A...)> {
    static constexpr uint32_t value = (0u + ... + static_cast<uint32_t>((sizeof(A) + 3) / 4 * 4));
};
#define MORVALIN_EXPORT(ordinal, name, bytes, dll) \
    static_assert(ArgumentBytes<decltype(&::name)>::value == bytes, #name ": declared with other argument bytes");
#include "exports.inc"

const ExportRow *RowOf(unsigned ordinal) {
    for (const ExportRow &row : kExports)
        if (row.ordinal == ordinal) return &row;
    return nullptr;
}

FARPROC ByOrdinal(HMODULE module, unsigned ordinal) {
    return GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal)));
}

// ---------------------------------------------------------------------------
// The stack probe (stdcall_probe.S).

using dlltest::ExpectBalanced;

extern "C" uint32_t WINAPI StackAtEntry0();
extern "C" uint32_t WINAPI StackAtEntry2(uint32_t, uint32_t);

// ESP modulo 32 at the callee's entry. A caller built by MSVC keeps only
// 4-byte alignment, so every export must hold up at each of these: the AVX2
// kernels keep 32-byte values on the stack, the SSE2 ones 16-byte values.
constexpr uint32_t kStackOffsets[] = {0, 4, 8, 12, 16, 20, 24, 28};

uint32_t Slot(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// ---------------------------------------------------------------------------
// Loading and unloading. This runs on a copy of the DLL under a name of its
// own, so that no other test's reference keeps the module mapped and
// FreeLibrary really unloads it.

DWORD WINAPI ThreadBody(void *isCharAlpha) {
    auto fn = reinterpret_cast<decltype(&::IsCharAlphaA)>(isCharAlpha);
    return fn('A') == -1 ? 1 : 0;
}

TEST(Lifecycle, UnloadsAndLoadsAgain) {
    char original[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(dlltest::Library(), original, MAX_PATH), 0u);
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string copy = std::string(temp) + "morvalin_lifecycle_" + std::to_string(GetCurrentProcessId()) + ".dll";
    ASSERT_TRUE(CopyFileA(original, copy.c_str(), FALSE)) << GetLastError();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HMODULE module = LoadLibraryA(copy.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        if (round > 0) {
            // The first call of WideCharToMultiByte builds the reverse map,
            // which the unload must release; a fresh load builds it again.
            auto toBytes = reinterpret_cast<decltype(&::WideCharToMultiByte)>(
                reinterpret_cast<void *>(GetProcAddress(module, "WideCharToMultiByte")));
            ASSERT_NE(toBytes, nullptr);
            const WCHAR units[] = {0x20AC, 0x0104, L'a'};
            char bytes[3] = {};
            BOOL usedDefault = 7;
            EXPECT_EQ(toBytes(0, 0, units, 3, bytes, 3, nullptr, &usedDefault), 3);
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x80);
            EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xC0);
            EXPECT_EQ(bytes[2], 'a');
            EXPECT_EQ(usedDefault, 0);

            // A thread that starts and ends while the DLL is loaded brings
            // the thread notifications.
            void *alpha = reinterpret_cast<void *>(GetProcAddress(module, "IsCharAlphaA"));
            HANDLE thread = CreateThread(nullptr, 0, ThreadBody, alpha, 0, nullptr);
            ASSERT_NE(thread, nullptr);
            EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
            DWORD code = 0;
            EXPECT_TRUE(GetExitCodeThread(thread, &code));
            EXPECT_EQ(code, 1u);
            CloseHandle(thread);
        }
        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr) << "still mapped after FreeLibrary";
    }
    EXPECT_TRUE(DeleteFileA(copy.c_str()));
}

// ---------------------------------------------------------------------------
// The export list against this test's table.

TEST(Exports, TheListSaysWhatTheTableSays) {
    const size_t listed = sizeof kListed / sizeof kListed[0];
    EXPECT_EQ(listed, kExportCount) << "the list has " << listed << " rows, the table " << kExportCount;
    for (const ExportRow &row : kExports) {
        SCOPED_TRACE(row.name);
        const ExportRow *found = nullptr;
        for (const ExportRow &l : kListed)
            if (strcmp(l.name, row.name) == 0) found = &l;
        ASSERT_NE(found, nullptr) << "not in the list";
        EXPECT_EQ(found->ordinal, row.ordinal);
        EXPECT_EQ(found->bytes, row.bytes);
    }
    for (const ExportRow &l : kListed) EXPECT_NE(RowOf(l.ordinal), nullptr) << l.name << " is not in the table";
}

// ---------------------------------------------------------------------------
// Lookup by name and by ordinal.

TEST(Exports, NameAndOrdinalFindTheSameFunction) {
    HMODULE module = dlltest::Library();
    for (const ExportRow &row : kExports) {
        SCOPED_TRACE(row.name);
        FARPROC byName = GetProcAddress(module, row.name);
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(ByOrdinal(module, row.ordinal), byName);
    }
    EXPECT_EQ(ByOrdinal(module, 0), nullptr);
    EXPECT_EQ(ByOrdinal(module, 19), nullptr);
}

TEST(Exports, DecoratedNamesAreNotFound) {
    HMODULE module = dlltest::Library();
    for (const ExportRow &row : kExports) {
        const std::string name = row.name;
        const std::string suffix = "@" + std::to_string(row.bytes);
        for (const std::string &decorated : {"_" + name, name + suffix, "_" + name + suffix, "@" + name + suffix}) {
            EXPECT_EQ(GetProcAddress(module, decorated.c_str()), nullptr) << decorated;
        }
    }
}

// ---------------------------------------------------------------------------
// The stack discipline: each export, called with harmless arguments, removes
// exactly its argument bytes, keeps the callee-saved registers, and answers.

constexpr DWORD kLastErrorSentinel = 0x2BADF00D;

TEST(Exports, CalleeRemovesItsArgumentsAndTrueIsMinusOne) {
    char src[] = "a";
    char dst[8] = {};
    const WCHAR wsrc[] = {L'a', 0};
    WCHAR wdst[8] = {};
    char upperBuf[] = "a";
    char lowerBuf[] = "A";
    char left[] = "a";
    char right[] = "a";
    const uint32_t kTrue = 0xFFFFFFFFu;

    struct Call {
        unsigned ordinal;
        std::vector<uint32_t> args;
        uint32_t result;
        uint32_t resultMask;  // LANGID results are 16 bits
    };
    const Call calls[] = {
        {1, {0, 0, Slot(src), 1, Slot(wdst), 8}, 1, ~0u},
        {2, {0, 0, Slot(wsrc), 1, Slot(dst), 8, 0, 0}, 1, ~0u},
        {3, {}, 186, ~0u},
        {4, {Slot(src), Slot(dst), 1}, kTrue, ~0u},
        {5, {Slot(src), Slot(dst)}, kTrue, ~0u},
        {6, {'A'}, kTrue, ~0u},
        {7, {'a'}, kTrue, ~0u},
        {8, {'A'}, kTrue, ~0u},
        {9, {}, 0x0425, 0xFFFF},
        {10, {}, 0x0425, 0xFFFF},
        {11, {0x0425, 0x1004 /* LOCALE_IDEFAULTANSICODEPAGE */, Slot(dst), 8}, 5, ~0u},
        {12, {0x0425, 0, Slot(left), 1, Slot(right), 1}, 2, ~0u},
        {13, {Slot(upperBuf), 1}, 1, ~0u},
        {14, {0x61}, 0x41, ~0u},
        {15, {Slot(src), Slot(dst), 1}, kTrue, ~0u},
        {16, {Slot(src), Slot(dst)}, kTrue, ~0u},
        {17, {Slot(lowerBuf), 1}, 1, ~0u},
        {18, {0x41}, 0x61, ~0u},
    };
    ASSERT_EQ(sizeof calls / sizeof calls[0], kExportCount);

    HMODULE module = dlltest::Library();
    std::set<unsigned> seen;
    for (const Call &call : calls) {
        const ExportRow *row = RowOf(call.ordinal);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->name);
        seen.insert(call.ordinal);
        ASSERT_EQ(call.args.size() * 4, row->bytes) << "the call must push the table's bytes";
        FARPROC fn = GetProcAddress(module, row->name);
        ASSERT_NE(fn, nullptr);

        for (uint32_t offset : kStackOffsets) {
            SCOPED_TRACE("ESP at " + std::to_string(offset) + " modulo 32");
            ProbeResult r{};
            SetLastError(kLastErrorSentinel);
            ProbeStdcall(reinterpret_cast<const void *>(fn), call.args.data(), static_cast<uint32_t>(call.args.size()),
                         &r, offset);
            EXPECT_EQ(GetLastError(), kLastErrorSentinel) << "the export changed the thread's last-error code";
            ExpectBalanced(r, row->bytes);
            EXPECT_EQ(r.eax & call.resultMask, call.result) << std::hex << "eax 0x" << r.eax;
        }
    }
    EXPECT_EQ(seen.size(), kExportCount);
}

// Calls long enough for the SSE2 and AVX2 kernels and the bulk loops, at
// every stack offset: each answer is held against the tables.
TEST(Exports, LongCallsAnswerAtEveryStackAlignment) {
    using morvalin::AnsiToUnicodeTable;
    constexpr uint32_t kLong = 1000;
    HMODULE module = dlltest::Library();
    for (uint32_t offset : kStackOffsets) {
        SCOPED_TRACE("ESP at " + std::to_string(offset) + " modulo 32");
        std::vector<unsigned char> bytes(kLong), out(kLong + 1, 0), text(kLong + 1, 0), other(kLong);
        std::vector<WCHAR> wide(kLong), mixed(kLong + 1, 0);
        for (uint32_t i = 0; i < kLong; ++i) {
            bytes[i] = static_cast<unsigned char>(i);
            text[i] = static_cast<unsigned char>(1 + i % 255);
            // every byte's unit, and now and then a unit without a byte
            mixed[i] = i % 97 == 0 ? WCHAR{0x0410} : static_cast<WCHAR>(AnsiToUnicodeTable[1 + i % 255]);
        }
        std::vector<unsigned char> upper = text, lower = text, upperString = text, oem(kLong);
        // The same text one byte further on, so that the comparison's block
        // scan meets strings at different distances from a block.
        std::vector<unsigned char> shifted(kLong + 1);
        std::copy(text.begin(), text.begin() + kLong, shifted.begin() + 1);
        BOOL flag = 7;
        struct LongCall {
            const char *name;
            std::vector<uint32_t> args;
            uint32_t result;
        };
        const LongCall calls[] = {
            {"MultiByteToWideChar", {0, 0, Slot(bytes.data()), kLong, Slot(wide.data()), kLong}, kLong},
            {"WideCharToMultiByte", {0, 0, Slot(mixed.data()), kLong, Slot(out.data()), kLong, 0, Slot(&flag)}, kLong},
            {"WideCharToMultiByte", {0, 0, Slot(mixed.data()), 0xFFFFFFFFu, Slot(other.data()), kLong, 0, 0}, kLong},
            {"CharUpperBuffA", {Slot(upper.data()), kLong}, kLong},
            {"CharLowerBuffA", {Slot(lower.data()), kLong}, kLong},
            {"CharUpperA", {Slot(upperString.data())}, Slot(upperString.data())},
            {"CompareStringA", {0x0425, 0, Slot(text.data()), kLong, Slot(text.data()), kLong}, 2},
            {"CompareStringA", {0x0425, 0, Slot(text.data()), kLong, Slot(shifted.data() + 1), kLong}, 2},
            {"OemToCharBuffA", {Slot(text.data()), Slot(oem.data()), kLong}, 0xFFFFFFFFu},
        };
        for (const LongCall &call : calls) {
            SCOPED_TRACE(call.name);
            ProbeResult r{};
            ProbeStdcall(reinterpret_cast<const void *>(GetProcAddress(module, call.name)), call.args.data(),
                         static_cast<uint32_t>(call.args.size()), &r, offset);
            ExpectBalanced(r, static_cast<uint32_t>(call.args.size() * 4));
            EXPECT_EQ(r.eax, call.result);
        }
        int wrong = 0;
        for (uint32_t i = 0; i < kLong; ++i) {
            const unsigned char byte = i % 97 == 0 ? '?' : static_cast<unsigned char>(1 + i % 255);
            wrong += wide[i] != AnsiToUnicodeTable[i % 256];
            wrong += out[i] != byte;
            wrong += other[i] != byte;
            wrong += upper[i] != morvalin::UpperTable[text[i]] || upperString[i] != upper[i];
            wrong += lower[i] != morvalin::LowerTable[text[i]];
            wrong += oem[i] != morvalin::OemToAnsiTable[text[i]];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(flag, -1);
    }
}

// Failure is told by the result alone: refusals, and a conversion that needs
// the reverse map, leave the thread's last-error code as it was.
TEST(Exports, FailuresLeaveTheLastErrorCodeAlone) {
    HMODULE module = LoadLibraryA("morvalin.dll");
    ASSERT_NE(module, nullptr);
    auto toWide = reinterpret_cast<decltype(&::MultiByteToWideChar)>(
        reinterpret_cast<void *>(GetProcAddress(module, "MultiByteToWideChar")));
    auto toBytes = reinterpret_cast<decltype(&::WideCharToMultiByte)>(
        reinterpret_cast<void *>(GetProcAddress(module, "WideCharToMultiByte")));
    auto localeInfo = reinterpret_cast<decltype(&::GetLocaleInfoA)>(
        reinterpret_cast<void *>(GetProcAddress(module, "GetLocaleInfoA")));
    ASSERT_TRUE(toWide != nullptr && toBytes != nullptr && localeInfo != nullptr);
    const WCHAR units[] = {0x0410, 0};
    char bytes[4] = {};
    WCHAR wide[4] = {};
    BOOL used = 0;
    struct Case {
        const char *what;
        int result;
        int expected;
    };
    SetLastError(kLastErrorSentinel);
    const Case cases[] = {
        {"WideCharToMultiByte, with the reverse map", toBytes(0, 0, units, -1, bytes, 4, nullptr, &used), 2},
        {"WideCharToMultiByte, refused code page", toBytes(65001, 0, units, -1, bytes, 4, nullptr, &used), 0},
        {"MultiByteToWideChar, refused code page", toWide(1252, 0, "a", -1, wide, 4), 0},
        {"MultiByteToWideChar, nothing to convert", toWide(0, 0, "a", 0, wide, 4), 0},
        {"GetLocaleInfoA, another language", localeInfo(0x0409, 2, bytes, 4), 0},
        {"GetLocaleInfoA, no such selector", localeInfo(0x0425, 0x1015, bytes, 4), 0},
    };
    EXPECT_EQ(GetLastError(), kLastErrorSentinel);
    for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    FreeLibrary(module);
}

// The probe itself must tell a balanced call from an unbalanced one, or the
// test above would pass on anything.
int __cdecl LeavesItsArguments(int a, int b) { return a + b; }
int WINAPI RemovesItsArguments(int a, int b) { return a - b; }

TEST(Exports, ProbeSeesWhoRemovesTheArguments) {
    const uint32_t args[] = {7, 2};
    ProbeResult r{};
    ProbeStdcall(reinterpret_cast<const void *>(&LeavesItsArguments), args, 2, &r, 0);
    EXPECT_EQ(r.espDrift, 8);
    EXPECT_EQ(r.eax, 9u);
    ProbeStdcall(reinterpret_cast<const void *>(&RemovesItsArguments), args, 2, &r, 0);
    EXPECT_EQ(r.espDrift, 0);
    EXPECT_EQ(r.eax, 5u);
}

// And it must put the stack where it says, whatever the argument count.
TEST(Exports, ProbeSetsTheStackOffset) {
    const uint32_t args[] = {7, 2};
    for (uint32_t offset : kStackOffsets) {
        ProbeResult r{};
        ProbeStdcall(reinterpret_cast<const void *>(&StackAtEntry0), nullptr, 0, &r, offset);
        EXPECT_EQ(r.eax % 32, offset);
        EXPECT_EQ(r.espDrift, 0);
        ProbeStdcall(reinterpret_cast<const void *>(&StackAtEntry2), args, 2, &r, offset);
        EXPECT_EQ(r.eax % 32, offset);
        EXPECT_EQ(r.espDrift, 0);
    }
}

// ---------------------------------------------------------------------------
// The DLL file's own PE headers.

std::string DllPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(dlltest::Library(), path, MAX_PATH);
    return std::string(path, n);
}

TEST(PeImage, IsA32BitDllWithAslrAndDep) { dlltest::ExpectDllRules(dlltest::PeFile(DllPath())); }

// CharUpperA and CharLowerA put an exception handler of the DLL's own on the
// thread's fs:[0] chain. Windows runs it only in an image that does not say
// it has no handlers (IMAGE_DLLCHARACTERISTICS_NO_SEH) and has no SafeSEH
// table, in its load configuration, that leaves it out; Wine checks neither,
// so this is the one test of it.
TEST(PeImage, LetsWindowsRunItsExceptionHandler) {
    const dlltest::PeFile pe(DllPath());
    ASSERT_TRUE(pe.ok());
    EXPECT_EQ(pe.nt().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NO_SEH, 0);
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG).VirtualAddress, 0u)
        << "a load configuration: its SafeSEH table must list the string forms' handler";
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG).Size, 0u);
}

TEST(PeImage, ImportsOnlyKernel32AndHasNoTls) {
    const dlltest::PeFile pe(DllPath());
    ASSERT_TRUE(pe.ok());
    std::vector<std::string> imported;
    std::set<std::string> functions;
    for (const dlltest::PeFile::Import &import : pe.Imports()) {
        imported.push_back(import.dll);
        functions.insert(import.names.begin(), import.names.end());
    }
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(dlltest::Lower(imported[0]), "kernel32.dll") << imported[0];
    // The heap for the reverse map, a yield while another thread builds it,
    // and the question whether the processor has SSE2.
    const std::set<std::string> expected = {"GetProcessHeap", "HeapAlloc", "HeapFree", "IsProcessorFeaturePresent",
                                            "SwitchToThread"};
    EXPECT_EQ(functions, expected);
}

TEST(PeImage, ExportDirectoryHoldsTheEighteenNamesAtTheirOrdinals) {
    const dlltest::PeFile pe(DllPath());
    ASSERT_TRUE(pe.ok());
    const IMAGE_DATA_DIRECTORY &dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto exp = pe.AtRva<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    EXPECT_EQ(pe.StringAt(exp.Name), "morvalin.dll");
    EXPECT_EQ(exp.Base, 1u);
    ASSERT_EQ(exp.NumberOfFunctions, kExportCount);
    ASSERT_EQ(exp.NumberOfNames, kExportCount);

    const char *base = reinterpret_cast<const char *>(dlltest::Library());
    for (DWORD i = 0; i < exp.NumberOfFunctions; ++i) {
        const DWORD rva = pe.AtRva<DWORD>(exp.AddressOfFunctions + 4 * i);
        SCOPED_TRACE("ordinal " + std::to_string(exp.Base + i));
        ASSERT_NE(rva, 0u) << "a gap in the ordinals";
        EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) << "a forwarder";
        const IMAGE_SECTION_HEADER *section = pe.SectionOf(rva);
        ASSERT_NE(section, nullptr);
        EXPECT_NE(section->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u) << "exported data";
    }

    std::set<std::string> names;
    for (DWORD i = 0; i < exp.NumberOfNames; ++i) {
        const std::string name = pe.StringAt(pe.AtRva<DWORD>(exp.AddressOfNames + 4 * i));
        const unsigned ordinal = exp.Base + pe.AtRva<WORD>(exp.AddressOfNameOrdinals + 2 * i);
        SCOPED_TRACE(name);
        names.insert(name);
        const ExportRow *row = RowOf(ordinal);
        ASSERT_NE(row, nullptr) << "ordinal " << ordinal;
        EXPECT_EQ(name, row->name) << "at ordinal " << ordinal;
        // What the loader resolves is what the file says.
        const DWORD rva = pe.AtRva<DWORD>(exp.AddressOfFunctions + 4 * (ordinal - exp.Base));
        EXPECT_EQ(reinterpret_cast<const char *>(GetProcAddress(dlltest::Library(), name.c_str())), base + rva);
    }
    EXPECT_EQ(names.size(), kExportCount);
}

}  // namespace
