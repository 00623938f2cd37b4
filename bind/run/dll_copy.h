// --copy-dll: the DLLs that it copies, read and checked before anything is
// written, and each copy beside a program, planned and then written. A copy
// takes the place of a file of its name only when that file is another
// copy of the same DLL, by its exports and version resource
// (pe/dll_identity.h), or when the user asks (--replace-dll): then the file
// is kept as FILE.orig, which --restore puts back.
//
// Which DLLs: with the bridge, the bridge under the name that the bound
// imports give (--dll) and morvalin.dll, which the bridge imports by that
// name from the program's folder; with --direct, morvalin.dll under the
// --dll name. Where they come from: --dll-from names morvalin.dll, and the
// bridge is beside it; without --dll-from, beside the tool, as the install
// tree and the Windows archive have both in bin/; else share/morvalin/ under
// the tool's own prefix, where the Debian package puts them beside
// /usr/bin/morvalin-bind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/options.h"
#include "common/result.h"
#include "pe/dll_identity.h"
#include "platform/platform.h"
#include "run/atomic_file.h"
#include "run/transaction.h"

namespace mvbind {

// The first of those places that holds morvalin.dll, for the running tool;
// or a reason that names every place looked at.
Result<std::string> FindBundledDll();

struct DllSource {
    std::string from;
    std::string as;  // the file name of each copy
    std::vector<std::uint8_t> bytes;
    platform::FileInfo info;
    DllIdentity identity;
};
// The DLLs that a binding with `binding` needs beside a program, morvalin.dll
// first: read from `from`, the path of morvalin.dll, and beside it, or where
// FindBundledDll finds it when `from` is "".
Result<std::vector<DllSource>> ReadDllSources(const std::string &from, const BindOptions &binding);

// The name of the copy of `dll` that goes with `output`, a bound .exe or
// DLL: in its folder, which the loader searches first for the whole process
// of an .exe, and where a program that loads the DLL from there with its
// folder searched finds it first.
std::string CopyBeside(const std::string &output, const DllSource &dll);

// A copy of a DLL at `name`: a new file, one in place of a file of other
// bytes, or none when the same bytes are there already (`needed` false).
struct DllCopy {
    std::string name;  // for messages and the report
    Place place;       // where it goes
    const DllSource *source = nullptr;
    bool needed = false;
    bool replaces = false;
    platform::FileInfo there;          // what it replaces
    std::vector<std::uint8_t> before;  // ... and its bytes
    std::optional<Place> backup;       // FILE.orig, for a file that is not a copy of the DLL
};
// The copy of `dll` named `name` at `place`, which must not be any of
// `programs`; a file there that is not a copy of the DLL is replaced only
// with `replace`.
Result<DllCopy> PlanDllCopy(const std::string &name, const Place &place, const DllSource &dll,
                            const std::vector<const platform::FileInfo *> &programs, bool replace);
// Why the file `there` (named `name`) may not give its place to a copy of
// `dll` unless the user asks: "" when it is a copy of the same DLL.
std::string NotACopy(const std::string &name, const std::vector<std::uint8_t> &there, const DllSource &dll);
// Writes `copy`; `last` when nothing is written after it.
Status WriteDllCopy(Transaction &t, const DllCopy &copy, bool last);

}  // namespace mvbind
