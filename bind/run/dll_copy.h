// --copy-dll: the DLL that it copies, read and checked before anything is
// written, and each copy beside a program, planned and then written.
//
// Where the DLL comes from when no --dll-from names it: beside the tool, as
// the install tree and the Windows archive have both in bin/; else
// share/morvalin/ under the tool's own prefix, where the Debian package
// puts it beside /usr/bin/morvalin-bind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"
#include "run/transaction.h"

namespace mvbind {

// The first of those places that holds a file, for the running tool; or a
// reason that names every place looked at.
Result<std::string> FindBundledDll();

struct DllSource {
    std::string from;
    std::vector<std::uint8_t> bytes;
    platform::FileInfo info;
};
// The DLL at `from`, or where FindBundledDll finds it when `from` is "".
Result<DllSource> ReadDllSource(const std::string &from);

// A copy of the DLL at `name`: a new file, one in place of a file of other
// bytes, or none when the same bytes are there already (`needed` false).
struct DllCopy {
    std::string name;  // for messages and the report
    std::string path;  // `name` with its links followed
    bool needed = false;
    bool replaces = false;
    platform::FileInfo there;          // what it replaces
    std::vector<std::uint8_t> before;  // ... and its bytes
};
// The copy at `name`, which must not be any of `programs`.
Result<DllCopy> PlanDllCopy(const std::string &name, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs);
// Writes `copy`; `last` when nothing is written after it.
Status WriteDllCopy(Transaction &t, const DllCopy &copy, const DllSource &dll, bool last);

}  // namespace mvbind
