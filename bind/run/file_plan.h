// One file's output, the same for a run over one FILE and for each file of
// a set: planned by PlanFile before anything is written (where it goes,
// the backup, what of the original is kept to be put back, the notes for
// the report), and written by WriteFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/product.h"
#include "common/result.h"
#include "platform/platform.h"
#include "run/atomic_file.h"
#include "run/transaction.h"

namespace mvbind {

// What --in-place keeps of a file: FILE.orig.
inline constexpr char kBackupSuffix[] = ".orig";

// Where an output named `name` is written: the file at the end of its
// symbolic links, and what is there now.
struct Destination {
    std::string name;
    Place place;
    platform::FileInfo there;
};
// A failure for anything that is not a regular file, or not yet one.
Result<Destination> FindDestination(const std::string &name);

// Where a file's output goes.
struct Placement {
    enum class Kind {
        kInPlace,  // in place of the file
        kOut,      // -o OUT, for a run over one FILE
        kNewCopy,  // a new file in a copy of a tree (-o OUTDIR), with the file's time
    };
    Kind kind = Kind::kInPlace;
    bool keep_backup = true;  // kInPlace: keep the original as FILE.orig
};

enum class Backup {
    kNone,
    kKeep,     // FILE.orig is made with the original, and kept
    kThere,    // FILE.orig holds the original already (a run was stopped before it replaced FILE, or an
               // earlier binding kept it): it stays
    kReturns,  // --restore: FILE.orig holds the original, which takes FILE's place with its time; FILE.orig goes
};

struct FilePlan {
    std::string input;              // the file read, as named
    platform::FileInfo input_info;  // ... as it was then
    Placement::Kind placement = Placement::Kind::kInPlace;
    Destination to;
    bool writes = false;  // the output is written: it changes the file, or goes elsewhere
    Backup backup = Backup::kNone;
    std::optional<Place> backup_place;     // FILE.orig, beside the name given
    std::optional<std::int64_t> modified;  // the time the output gets
    std::vector<std::string> notes;        // how it is written, for the report
};

// The plan for `product`, made of the file `input` (read as `info`, its
// bytes `bytes`; at `given`, the name as given, beside which its backup
// goes), to go to `to` as `where` says; a failure when that would lose
// something of the user's.
Result<FilePlan> PlanFile(const std::string &input, const Place &given, const platform::FileInfo &info,
                          const std::vector<std::uint8_t> &bytes, const Product &product, Destination to,
                          const Placement &where);

// Writes the output that `plan` describes: `product`, made of `input` (its
// bytes as planned, read as `read`); `last` when nothing is written after
// it, so that what it replaces needs no copy kept to be put back. In place,
// the file must still be the one read, right before it is replaced.
Status WriteFile(Transaction &t, const FilePlan &plan, const std::vector<std::uint8_t> &input,
                 const platform::FileInfo &read, const Product &product, bool last);

}  // namespace mvbind
