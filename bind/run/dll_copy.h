// --copy-dll: the DLL that it copies, read and checked before anything is
// written, and each copy beside a program, planned and then written. A copy
// takes the place of a file of the DLL's name only when that file is
// another copy of the same DLL, by its exports and version resource
// (pe/dll_identity.h), or when the user asks (--replace-dll): then the file
// is kept as FILE.orig, which --restore puts back.
//
// Where the DLL comes from when no --dll-from names it: beside the tool, as
// the install tree and the Windows archive have both in bin/; else
// share/morvalin/ under the tool's own prefix, where the Debian package
// puts it beside /usr/bin/morvalin-bind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "pe/dll_identity.h"
#include "platform/platform.h"
#include "run/atomic_file.h"
#include "run/transaction.h"

namespace mvbind {

// The first of those places that holds a file, for the running tool; or a
// reason that names every place looked at.
Result<std::string> FindBundledDll();

struct DllSource {
    std::string from;
    std::vector<std::uint8_t> bytes;
    platform::FileInfo info;
    DllIdentity identity;
};
// The DLL at `from`, or where FindBundledDll finds it when `from` is "".
Result<DllSource> ReadDllSource(const std::string &from);

// A copy of the DLL at `name`: a new file, one in place of a file of other
// bytes, or none when the same bytes are there already (`needed` false).
struct DllCopy {
    std::string name;  // for messages and the report
    Place place;       // where it goes
    bool needed = false;
    bool replaces = false;
    platform::FileInfo there;          // what it replaces
    std::vector<std::uint8_t> before;  // ... and its bytes
    std::optional<Place> backup;       // FILE.orig, for a file that is not a copy of the DLL
};
// The copy named `name` at `place`, which must not be any of `programs`; a
// file there that is not a copy of the DLL is replaced only with `replace`.
Result<DllCopy> PlanDllCopy(const std::string &name, const Place &place, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs, bool replace);
// Why the file `there` (named `name`) may not give its place to a copy of
// `dll` unless the user asks: "" when it is a copy of the same DLL.
std::string NotACopy(const std::string &name, const std::vector<std::uint8_t> &there, const DllSource &dll);
// Writes `copy`; `last` when nothing is written after it.
Status WriteDllCopy(Transaction &t, const DllCopy &copy, const DllSource &dll, bool last);

}  // namespace mvbind
