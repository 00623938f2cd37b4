// The import, bound-import and delay-import directories of a PeImage, and the
// other directories that decide what binding may do (CLR header, certificate
// table), read with every RVA, count and terminator checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pe_image.h"
#include "result.h"

namespace mvbind {

struct ImportEntry {
    bool by_ordinal = false;
    std::uint16_t ordinal = 0;
    std::string name;
    std::uint32_t lookup = 0;    // the lookup table's value: hint/name RVA or ordinal flag
    std::uint32_t slot_rva = 0;  // the IAT slot that the loader fills
    std::uint32_t slot_offset = 0;
};

struct ImportDescriptor {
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
};

struct DelayImport {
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
