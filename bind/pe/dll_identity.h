// What a DLL says it is, as the loader maps it: the name that its export
// directory gives itself, and the strings of its version resource that name
// a product (ProductName, CompanyName, OriginalFilename). Two files that say
// the same are copies of one DLL, of whatever version: what --copy-dll may
// put in the place of a file of the DLL's name without asking. Every field
// of the file is checked before use, as everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"

namespace mvbind {

struct DllIdentity {
    bool pe = false;          // a 32-bit PE file at all
    std::string export_name;  // "" without an export directory
    std::string product;      // "" without a version resource, or without the string
    std::string company;
    std::string original_file;

    // For messages: "a DLL whose version resource says ProductName
    // "Morvalin", OriginalFilename "morvalin.dll"", "no PE file", ...
    std::string Described() const;
};

// What the `size` bytes at `data` say of themselves; a file that is no PE
// file, or whose tables cannot be read, says nothing.
DllIdentity IdentityOf(const std::uint8_t *data, std::size_t size);

// Whether two files are copies of one DLL: the same name in their export
// directories and the same product, company and original file name in
// their version resources, none of them missing. File names compare
// without regard to case, as Windows names do.
bool SameDll(const DllIdentity &a, const DllIdentity &b);

// Whether a file is a DLL of this project (morvalin.dll, the bridge), by
// its version resource.
bool ProjectDll(const DllIdentity &dll);

}  // namespace mvbind
