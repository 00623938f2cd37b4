// morvalin-bridge.dll as a file and as a boundary: its headers by the DLL's
// rules, its imports, its export directory against this test's own statement
// of which names are forwarders, and the stdcall discipline of its code.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge_support.h"
#include "pe_file.h"
#include "stdcall_probe.h"

namespace {

using bridgetest::Bridge;

// The names that morvalin.dll answers for every argument, and so leave to it
// through export forwarders: the classifications, case and OEM conversions
// (no argument is refused), the language identifiers (none taken), and
// CompareStringA (the locale is not read, and every call gets 1, 2 or 3).
const std::set<std::string> kForwarded = {"OemToCharBuffA",         "OemToCharA",
                                          "IsCharUpperA",           "IsCharLowerA",
                                          "IsCharAlphaA",           "GetUserDefaultLangID",
                                          "GetSystemDefaultLangID", "CompareStringA",
                                          "CharUpperBuffA",         "CharUpperA",
                                          "CharToOemBuffA",         "CharToOemA",
                                          "CharLowerBuffA",         "CharLowerA"};

struct Row {
    unsigned ordinal;
    const char *name;
    uint32_t bytes;
    const char *dll;
    const char *answer;
};
constexpr Row kListed[] = {
#define MORVALIN_BRIDGE_EXPORT(ordinal, name, bytes, dll, answer) {ordinal, #name, bytes, #dll, #answer},
#include "../../bridge/exports.inc"
};

std::string BridgePath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(Bridge(), path, MAX_PATH);
    return std::string(path, n);
}

TEST(BridgeFile, FollowsTheDllRules) { dlltest::ExpectDllRules(dlltest::PeFile(BridgePath())); }

// KERNEL32.dll and morvalin.dll, nothing else: no C runtime, no user32.
TEST(BridgeFile, ImportsKernel32AndMorvalinOnly) {
    const dlltest::PeFile pe(BridgePath());
    ASSERT_TRUE(pe.ok());
    std::map<std::string, std::set<std::string>> imports;
    for (const dlltest::PeFile::Import &import : pe.Imports()) {
        EXPECT_EQ(imports.count(dlltest::Lower(import.dll)), 0u) << "two descriptors of " << import.dll;
        imports[dlltest::Lower(import.dll)].insert(import.names.begin(), import.names.end());
    }
    const std::map<std::string, std::set<std::string>> expected = {
        // The system's functions of the bridge's names that it passes calls
        // to, and what it needs besides: module handles for its lookups, the
        // last error, the Unicode locale data, the heap for a long string.
        {"kernel32.dll",
         {"MultiByteToWideChar", "WideCharToMultiByte", "GetLocaleInfoA", "GetProcAddress", "GetThreadLocale",
          "GetUserDefaultLCID", "GetLocaleInfoW", "GetModuleHandleW", "SetLastError", "GetProcessHeap", "HeapAlloc",
          "HeapFree"}},
        // The library's answers.
        {"morvalin.dll",
         {"MultiByteToWideChar", "WideCharToMultiByte", "GetLocaleInfoA", "CompareStringA", "GetUserDefaultLangID",
          "GetSystemDefaultLangID"}},
    };
    EXPECT_EQ(imports, expected);
}

// The export directory: the list's names at their ordinals; the forwarders
// lead to morvalin.dll's function of the same name, the rest is code.
TEST(BridgeFile, ExportsTheListForwardingWhatTheLibraryAnswers) {
    const dlltest::PeFile pe(BridgePath());
    ASSERT_TRUE(pe.ok());
    const IMAGE_DATA_DIRECTORY &dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    const auto exp = pe.AtRva<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    EXPECT_EQ(pe.StringAt(exp.Name), "morvalin-bridge.dll");
    EXPECT_EQ(exp.Base, 1u);
    const size_t count = sizeof kListed / sizeof kListed[0];
    ASSERT_EQ(exp.NumberOfFunctions, count);
    ASSERT_EQ(exp.NumberOfNames, count);
    std::set<std::string> forwarded;
    for (DWORD i = 0; i < exp.NumberOfNames; ++i) {
        const std::string name = pe.StringAt(pe.AtRva<DWORD>(exp.AddressOfNames + 4 * i));
        const unsigned ordinal = exp.Base + pe.AtRva<WORD>(exp.AddressOfNameOrdinals + 2 * i);
        SCOPED_TRACE(name);
        ASSERT_GE(ordinal, 1u);
        ASSERT_LE(ordinal, count);
        const Row &row = kListed[ordinal - 1];
        EXPECT_EQ(name, row.name);
        const DWORD rva = pe.AtRva<DWORD>(exp.AddressOfFunctions + 4 * (ordinal - exp.Base));
        const bool forwarder = rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size;
        EXPECT_EQ(forwarder, strcmp(row.answer, "FORWARD") == 0);
        if (forwarder) {
            forwarded.insert(name);
            EXPECT_EQ(pe.StringAt(rva), "morvalin." + name);
            // The loader puts morvalin.dll's own address where a program
            // imports the name: nothing of the bridge's lies between.
            EXPECT_EQ(GetProcAddress(Bridge(), name.c_str()), GetProcAddress(bridgetest::Library(), name.c_str()));
        } else {
            const IMAGE_SECTION_HEADER *section = pe.SectionOf(rva);
            ASSERT_NE(section, nullptr);
            EXPECT_NE(section->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u) << "exported data";
            EXPECT_EQ(reinterpret_cast<const char *>(GetProcAddress(Bridge(), name.c_str())),
                      reinterpret_cast<const char *>(Bridge()) + rva);
        }
        EXPECT_EQ(GetProcAddress(Bridge(), MAKEINTRESOURCEA(ordinal)), GetProcAddress(Bridge(), name.c_str()));
    }
    EXPECT_EQ(forwarded, kForwarded);
}

uint32_t Slot(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Each code export, called as a stdcall caller calls it, on the way to the
// library and on the way to the system, removes its argument bytes and keeps
// the callee-saved registers.
TEST(BridgeCalls, CalleeRemovesItsArguments) {
    char bytes[16] = "a";
    WCHAR units[16] = {L'a', 0};
    char out[16] = {};
    WCHAR wide[16] = {};
    char other[] = "b";
    struct Call {
        const char *name;
        std::vector<uint32_t> args;
        uint32_t result;
    };
    const Call calls[] = {
        {"MultiByteToWideChar", {CP_ACP, 0, Slot(bytes), 1, Slot(wide), 16}, 1},
        {"MultiByteToWideChar", {CP_UTF8, 0, Slot(bytes), 1, Slot(wide), 16}, 1},
        {"WideCharToMultiByte", {CP_ACP, 0, Slot(units), 1, Slot(out), 16, 0, 0}, 1},
        {"WideCharToMultiByte", {CP_UTF8, 0, Slot(units), 1, Slot(out), 16, 0, 0}, 1},
        {"GetLocaleInfoA", {LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, Slot(out), 16}, 5},
        {"GetLocaleInfoA", {0x0409, LOCALE_IDEFAULTANSICODEPAGE, Slot(out), 16}, 5},
        {"GetLocaleInfoA", {0x0425, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, Slot(out), 16}, 4},
        {"GetACP", {}, 1257},
        {"GetUserDefaultLCID", {}, 0x0425},
        {"GetSystemDefaultLCID", {}, 0x0425},
        {"GetThreadLocale", {}, 0x0425},
        {"lstrcmpA", {Slot(bytes), Slot(other)}, 0xFFFFFFFFu},
        {"lstrcmpiA", {Slot(other), Slot(bytes)}, 1},
        {"GetProcAddress",
         {Slot(GetModuleHandleA("kernel32.dll")), Slot("GetACP")},
         Slot(reinterpret_cast<void *>(GetProcAddress(Bridge(), "GetACP")))},
    };
    std::set<std::string> seen;
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        const Row *row = nullptr;
        for (const Row &r : kListed)
            if (strcmp(r.name, call.name) == 0) row = &r;
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(call.args.size() * 4, row->bytes);
        seen.insert(call.name);
        for (uint32_t offset : {0u, 4u, 8u, 12u}) {
            ProbeResult r{};
            ProbeStdcall(reinterpret_cast<const void *>(GetProcAddress(Bridge(), call.name)), call.args.data(),
                         static_cast<uint32_t>(call.args.size()), &r, offset);
            dlltest::ExpectBalanced(r, row->bytes);
            EXPECT_EQ(r.eax, call.result);
        }
    }
    size_t code = 0;
    for (const Row &r : kListed) code += strcmp(r.answer, "FORWARD") != 0;
    EXPECT_EQ(seen.size(), code) << "every code export is probed";
}

}  // namespace
