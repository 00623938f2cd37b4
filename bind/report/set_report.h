// The report of a run over a set of files (a folder, or several PATHs): one
// line per program, grouped by what it gets, then the totals and the names
// still left to the system across the set; or, with --json, one object of
// the per-file objects of a single file's report, each with its path
// relative to its PATH, and the totals. Files that are not programs are
// only counted. Everything comes in the tree's order, so the report is the
// same whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/facts.h"
#include "binding/names.h"
#include "report/summary.h"

namespace mvbind {

enum class Outcome {
    kData,      // not a program
    kBackup,    // a FILE.orig beside FILE: the backup of an earlier run
    kBound,     // bound to the DLL (by this run or an earlier one)
    kToBind,    // --check: binding would change it
    kNothing,   // nothing to bind
    kSkipped,   // a program that cannot load the DLL: 64-bit, .NET, 16-bit, another machine
    kRefused,   // cannot be bound (or restored) safely, or cannot be read
    kRestored,  // --restore: its original is given back
    kNotBound,  // --restore: not bound by the tool, left as it is
    kLeftover,  // a working file of a run that was stopped
};

// What the run finds, or makes, of one entry of the tree.
struct FileResult {
    Outcome outcome = Outcome::kData;
    std::string reason;  // kSkipped and kRefused: why
    // The program as it is (--check) or becomes; held apart, since a set's
    // JSON report lets it go once the file's object is out.
    std::unique_ptr<const Summary> summary;
    std::optional<BindFacts> facts;  // what binding does to it
    Selection left = 0;              // the selected names it takes from the system, as it is or becomes
    bool changes = false;            // the run writes it (in place) or a changed copy of it (-o)
    std::vector<std::string> notes;  // how it is written
    // --restore --in-place: FILE.orig holds the original, which takes its
    // place.
    bool backup_returns = false;
    // It takes names from the DLL bound to, as it is or becomes (what
    // --copy-dll asks), kept when the summary is let go of.
    bool takes_target = false;
    // kLeftover: proved to hold nothing that is not elsewhere (`reason` says
    // what it is), or not (`reason` says why it stays)
    bool removable = false;
};

// An entry of the run's tree, as the report names it.
struct SetEntry {
    std::string path;      // as the system is given it
    std::string relative;  // from its PATH, "" for the PATH itself
    std::string root;      // the PATH it was found under
    bool file = false;     // a regular file (not a folder, a link or another kind)
};

struct SetReportInput {
    std::vector<SetEntry> entries;
    const std::vector<FileResult> *results = nullptr;  // one per entry
    bool writes = false;
    bool restores = false;
    Mode mode = Mode::kBridge;
    Selection selection = kAllNames;
    std::string target;                  // the DLL bound to
    std::string out;                     // -o OUTDIR
    std::vector<std::string> output_of;  // with -o: where each entry goes
    // --copy-dll: for each DLL copied, where from and where the copies go.
    std::vector<std::pair<std::string, std::vector<std::string>>> dll_copies;
    std::vector<std::string> not_copied;  // -o: entries the copy leaves out, and why
    bool removes_leftovers = false;       // the run removes the working files of stopped runs that it can
};

// The label of a group: "to bind", ...
const char *OutcomeText(Outcome outcome);
// The selected names that are left to the system across the set.
Selection LeftAcross(const std::vector<FileResult> &results);

std::string SetTextReport(const SetReportInput &in);

// The JSON report of a set, written as the run goes: the object of each
// program as soon as its result is known, in the tree's order, then the
// rest once the run is over, so that what it keeps does not grow with the
// number of files. Entry after entry it writes one object, as a whole
// one's dump(2) would give it: `files`, `leftovers`, `totals`,
// `left_to_system`, what was written and copied, and what the run said on
// standard error (`errors`, and `notes` for the notes among them).
class SetJsonStream {
   public:
    // The object begins with what `in` says before any file is planned.
    SetJsonStream(std::function<void(const std::string &)> out, const SetReportInput &in);
    // Entry `i` of `in`, whose result is known; every entry in turn.
    void Entry(const SetReportInput &in, std::size_t i);
    // The rest, and `said`: each message, as the file it is about (or "")
    // and its text.
    void Finish(const SetReportInput &in, const std::vector<std::pair<std::string, std::string>> &said);

   private:
    std::function<void(const std::string &)> out_;
    bool first_ = true;
};

}  // namespace mvbind
