// Binding a file's imports to morvalin.dll, and giving the original back.
//
// The program's code calls through its IAT slots, so no slot moves: each
// import descriptor that holds selected names is split into runs of
// neighbouring slots, and each run of selected names gets a descriptor of its
// own for the target DLL whose FirstThunk is the run's first slot. The new
// descriptors, their lookup tables, the DLL name and the undo record go into
// one new section at the end of the image; the import directory points there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imports.h"
#include "names.h"
#include "pe_image.h"
#include "pieces.h"
#include "plan.h"
#include "result.h"
#include "summary.h"

namespace mvbind {

// What binding did besides moving names, for the report.
struct BindFacts {
    bool changed = false;                // the output differs from the input
    bool started_from_original = false;  // the input was bound before
    Selection moved = 0;                 // the names now bound
    std::size_t slots = 0;               // IAT slots bound
    std::size_t descriptors = 0;         // new descriptors for the target
    bool signature_removed = false;
    bool force_integrity_cleared = false;
    bool bound_directory_dropped = false;
    std::size_t slots_reset = 0;  // bound slots reset to their lookup values
    bool checksum_recomputed = false;
    bool headers_grown = false;
    std::uint64_t overlay_moved_by = 0;
    std::uint64_t overlay = 0;
};

struct BindOutput {
    // Its head holds everything up to the end of the new section, so the
    // tool's reader can read it back; the rest points into `file`, which must
    // outlive it.
    PieceFile file;
    BindFacts facts;
};

// The rebound copy of `file`. Fails with the reason when the file cannot be
// bound safely; a file with nothing to bind comes back as it is.
Result<BindOutput> Bind(const std::vector<std::uint8_t> &file, const BindOptions &options);

// The original of a file that Bind wrote; it points into `file`.
Result<PieceFile> Restore(const std::vector<std::uint8_t> &file);

// Whether `file` carries a morvalin-bind record.
bool IsBoundByTool(const std::vector<std::uint8_t> &file);

// Reads `rebound` back and checks that it imports what `original` imports,
// slot for slot, with exactly the `moved` names now from `dll`.
Result<bool> VerifyRebound(const std::vector<std::uint8_t> &original, const std::vector<std::uint8_t> &rebound,
                           Selection moved, const std::string &dll);

}  // namespace mvbind
