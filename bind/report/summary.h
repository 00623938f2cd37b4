// What a file imports of the names and what binding cannot cover:
// the facts behind the report, gathered from the file's import tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/names.h"
#include "common/pieces.h"
#include "common/result.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

enum class UseKind {
    kSystem,   // by name from a system DLL that exports it: to be bound
    kBound,    // from the DLL that the file is bound to, or that its record names
    kDelayed,  // delay-loaded: left to the system
    kOther,    // by name from some other DLL: not the system's function, left alone
};

struct NameUse {
    UseKind kind;
    std::string dll;
};

struct OrdinalImports {
    std::string dll;
    std::size_t count = 0;
};

struct Summary {
    std::array<std::vector<NameUse>, kSharedNames.size()> uses;
    std::vector<OrdinalImports> by_ordinal;  // from system DLLs
    bool get_proc_address = false;
    std::vector<std::string> code_page_queries;  // GetACP, GetOEMCP, GetCPInfo, GetConsole(Output)CP
    std::vector<std::string> wide_functions;     // the W forms of the names, from the system DLL of each
    bool dll_file = false;
    bool bound_by_tool = false;
    Selection tool_selection = 0;
    std::string tool_dll;
    bool signed_file = false;
    std::uint64_t overlay = 0;  // bytes after the last section (certificate table included)
    std::uint32_t checksum = 0;
    bool force_integrity = false;  // it demands a signature to load
    bool dotnet = false;           // skipped: a .NET assembly
    // Where the data of an NSIS installer with its CRC check on lies whose
    // CRC is not this file's: an installer that the file carries.
    std::optional<std::uint64_t> carried_installer;
    // The DLLs it imports that are not Windows' own (nor the target), in
    // the order of their first import.
    std::vector<std::string> own_dlls;
    // Windows' own DLLs that it imports and that export none of the names:
    // the calls made inside them are the system's.
    std::vector<std::string> windows_dlls;
};

// `target` is the DLL whose imports count as bound (the --dll of the run),
// with the DLL that the tool's record names, if the file has one.
// A failure when the file carries a damaged record of the tool's.
Result<Summary> Summarize(const PeImage &img, const ImportTables &imports, const std::string &target);

// The summary of a file whose first `size` bytes hold every section.
Result<Summary> SummarizeBytes(const std::uint8_t *data, std::size_t size, std::size_t file_size,
                               const std::string &target);
// The summary of a file as binding or restoring leaves it.
Result<Summary> SummarizeFile(const PieceFile &file, const std::string &target);

// The selected names that the file still takes from the system by name,
// directly or delay-loaded.
Selection LeftToSystem(const Summary &s, Selection selection);

}  // namespace mvbind
