// Kinds of file that binding leaves as they are.
//
// A .NET assembly is skipped: its managed code does not call through the
// import table, so binding would change nothing that it runs.
//
// An installer that checks its own bytes is refused: binding changes the
// headers, inserts a section and moves the payload, so the bound installer
// finds its checksum wrong and exits without installing. The program it
// installs is what should be bound. An installer is told by what its stub
// would find in this file and whether its check holds over this file: the
// data of an installer that a plain program carries is checked against
// another file's bytes, which binding leaves as they are.
//
// morvalin's own DLLs are refused, told by the name that their export
// directory gives them whatever their file is called: the bridge reaches the
// system through its imports, which bound would lead back to it, and the
// library imports none of the names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pe/image.h"

namespace mvbind {

// Whether `img` has a CLR header.
bool IsDotNet(const PeImage &img);

// What the report says of a skipped .NET file.
inline constexpr char kDotNetSkipped[] =
    "Skipped: .NET (it has a CLR header): its managed code does not call through the import table, so binding "
    "leaves the file as it is.";

// The data of an NSIS installer, where its stub looks for it.
struct NsisData {
    std::uint64_t offset = 0;
    bool crc_on = false;       // built without "CRCCheck off"
    bool crc_of_file = false;  // its CRC checks out over this file, as the stub computes it
};
std::optional<NsisData> FindNsisData(const PeImage &img);

// Why `img` is an installer that checks its own bytes, or nothing when it is
// not one.
std::optional<std::string> SelfCheckingInstaller(const PeImage &img);

// The name that `img`'s export directory gives the module, or nothing when
// it has none that reads.
std::optional<std::string> ExportedName(const PeImage &img);

}  // namespace mvbind
