// The report of --check and of a binding: the mode, for each of the mode's
// names where the file takes it from, and what binding cannot cover; as text for
// people and as one JSON object for scripts. Names and paths are shown as
// Printable makes them, so that JSON is always valid UTF-8.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "binding/facts.h"
#include "binding/names.h"
#include "report/summary.h"

namespace mvbind {

struct ReportInput {
    std::string file;  // the file described: after a binding, OUT
    std::string from;  // after a binding, FILE
    Mode mode = Mode::kBridge;
    std::string target;  // the DLL bound to
    Selection selection = kAllNames;
    Summary summary;                   // of the file as it is now (after binding, if it was bound)
    const BindFacts *facts = nullptr;  // set after a binding
    std::string written;               // where the rebound file went
    // How it was written, when that needs telling (through a link, in place
    // of a file with other names).
    std::vector<std::string> writing;
    // What --copy-dll put beside it: each DLL's source and copy.
    std::vector<std::pair<std::string, std::string>> dll_copies;
};

std::string TextReport(const ReportInput &in);
// The names of a selection in the order of kSharedNames, or "all
// twenty-four names" (every name the bridge answers), or "all seventeen
// names" (those of morvalin.dll).
std::string SelectionNames(Selection selection, const char *separator = ",");
// The line that says which mode a run binds in and to which DLL.
std::string ModeLine(Mode mode, const std::string &target);
std::string JsonReport(const ReportInput &in);
// The object that JsonReport prints, for a report of many files.
nlohmann::ordered_json JsonObject(const ReportInput &in);

// Adds what a run said on standard error to its report's object: `errors`,
// each with its `file` (null when it is about none) and `error`; the notes
// among them ("note: ...") go to `notes`. `said` is each message as the
// file it is about (or "") and its text.
void AddMessages(nlohmann::ordered_json &j, const std::vector<std::pair<std::string, std::string>> &said);

// The report of --restore.
struct RestoreInput {
    std::string file;           // the bound file
    std::string written;        // where its original went
    std::uint64_t bytes = 0;    // the original's size
    bool changes_kept = false;  // --keep-changes kept edits made after binding
    std::vector<std::string> writing;
};

std::string TextReport(const RestoreInput &in);
std::string JsonReport(const RestoreInput &in);

}  // namespace mvbind
