// The import, bound-import and delay-import directories of a PeImage, read as
// the loader reads them, with every RVA and terminator checked and the whole
// reading held to the image's budget of work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "pe/image.h"

namespace mvbind {

// The longest DLL or function name read, NUL not counted.
inline constexpr std::size_t kNameLimit = 4096;

struct ImportEntry {
    bool by_ordinal = false;
    std::uint16_t ordinal = 0;
    std::string name;
    std::uint32_t lookup = 0;    // the lookup table's value: hint/name RVA or ordinal flag
    std::uint32_t slot_rva = 0;  // the IAT slot that the loader fills
    // Where the slot lies in the file; none when it lies past its section's
    // file data, where the loader maps zeros.
    std::optional<std::uint32_t> slot_offset;
    std::uint32_t slot_value = 0;  // the slot as the loader maps it
};

struct ImportDescriptor {
    std::uint32_t rva = 0;  // of the descriptor itself
    std::uint32_t original_first_thunk = 0;
    std::uint32_t time_date_stamp = 0;
    std::uint32_t forwarder_chain = 0;
    std::uint32_t name_rva = 0;
    std::uint32_t first_thunk = 0;
    std::string dll;
    // A descriptor bound without a lookup table holds addresses in its IAT,
    // so its names are lost; it has no entries then.
    bool names_lost = false;
    std::vector<ImportEntry> entries;

    // The table its entries come from: the lookup table, or the IAT.
    std::uint32_t lookup_table() const { return original_first_thunk != 0 ? original_first_thunk : first_thunk; }
};

struct DelayImport {
    std::uint32_t rva = 0;   // of the descriptor
    std::uint32_t base = 0;  // subtracted from its fields: 0, or the image base for old tables of addresses
    std::uint32_t dll_name_rva = 0;
    std::uint32_t module_handle_rva = 0;
    std::uint32_t iat_rva = 0;
    std::uint32_t name_table_rva = 0;
    std::string dll;
    std::vector<ImportEntry> entries;  // slot fields unused
};

struct ImportTables {
    std::vector<ImportDescriptor> descriptors;
    std::vector<DelayImport> delayed;
    bool bound_directory = false;
};

Result<ImportTables> ReadImports(const PeImage &img);

}  // namespace mvbind
