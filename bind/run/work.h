// The work on one file that a run over one FILE and a run over a set of
// files share: the options, what a file becomes (its binding or its
// original), where an output goes, and the DLL that --copy-dll copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/names.h"
#include "common/pieces.h"
#include "binding/plan.h"
#include "platform/platform.h"
#include "common/result.h"
#include "report/summary.h"
#include "run/transaction.h"
#include "binding/writer.h"

namespace mvbind {

struct RunOptions {
    std::vector<std::string> paths;
    std::string out;
    bool check = false;
    bool json = false;
    bool in_place = false;
    bool no_backup = false;
    bool restore = false;
    std::vector<std::string> only;
    std::vector<std::string> except;
    std::string dll = "morvalin.dll";
    bool strip_signature = false;
    bool clear_force_integrity = false;
    bool keep_changes = false;
    bool copy_dll = false;
    std::string dll_from;
    bool skip_refused = false;
    unsigned jobs = 0;  // 0: one a core
    bool quiet = false;

    bool writes() const { return in_place || !out.empty(); }
};

// One line on standard error about `file`: "morvalin-bind: FILE: TEXT".
void Say(const std::string &file, const std::string &text);

// The selection that --only and --except make, or the reason it is wrong.
Result<Selection> SelectionOf(const RunOptions &o);
BindOptions BindOptionsOf(const RunOptions &o, Selection selection);

// The summary of a file whose first `size` bytes hold every section.
Result<Summary> SummarizeBytes(const std::uint8_t *data, std::size_t size, std::size_t file_size,
                               const std::string &target);
// The summary of a file as binding or restoring leaves it.
Result<Summary> SummarizeFile(const PieceFile &file, const std::string &target);

// What a file becomes: its binding or, with --restore, its original.
struct Product {
    PieceFile restored;
    std::optional<BindOutput> bound;
    bool changed = true;
    bool changes_kept = false;  // --keep-changes let an edit after binding be

    const PieceFile &file() const { return bound ? bound->file : restored; }
};
Result<Product> MakeProduct(const std::vector<std::uint8_t> &input, const RunOptions &o, Selection selection);

// Where a file named `name` is written (the name with its links followed),
// and what is there now. A failure for anything that is not a regular file,
// or not yet one.
Result<std::string> Destination(const std::string &name, platform::FileInfo &there);
// The notes about how a destination is written: through a link, or in
// place of a file with other names.
void NoteDestination(const std::string &name, const std::string &path, const platform::FileInfo &there,
                     std::vector<std::string> &notes);

// The DLL that --copy-dll copies, read and checked.
struct DllSource {
    std::string from;
    std::vector<std::uint8_t> bytes;
    platform::FileInfo info;
};
Result<DllSource> ReadDllSource(const RunOptions &o);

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
