// Where the new section header goes, and whether the file lets it go there.
// The 40 bytes after the section table are free only where nothing lies that
// the loader or the program reaches through the file: no section's file
// data, no data directory, no table that a directory leads to, followed to
// the bytes it names (resource data, functions and unwind information,
// what base relocations rewrite, what the load configuration points at), no
// code that the loader or a table names (the entry point, exports, TLS
// callbacks, exception handlers), no symbol table; and where they are zero
// (or belong to the bound import directory, which binding drops). Code that
// only a jump reaches is out of any reader's sight. Past SizeOfHeaders the
// headers grow into the file alignment's padding when that moves nothing.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

struct HeaderRoom {
    std::uint32_t at = 0;               // the end of the section table
    std::uint32_t size_of_headers = 0;  // SizeOfHeaders after binding
};

// The room for one more section header; a failure that names what lies
// there when there is none.
Result<HeaderRoom> FindHeaderRoom(const PeImage &img, const ImportTables &imports);

}  // namespace mvbind
