// The writer of a binding, in the steps it is: the ranges of the original
// that it patches, the new section's layout, writing the section, the
// overlay after it, the headers, and the facts for the report. The ranges
// are fixed before anything is written, every write is held to them, and
// they are what verify.h checks the output against.
//
// The program's code calls through its IAT slots, so no slot moves: each
// import descriptor that holds selected names is split into runs of
// neighbouring slots, and each run of selected names gets a descriptor of its
// own for the target DLL whose FirstThunk is the run's first slot. The new
// descriptors, their lookup tables, the DLL name and the undo record go into
// one new section at the end of the image; the import directory points there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pe/imports.h"
#include "binding/names.h"
#include "pe/bytes.h"
#include "pe/image.h"
#include "common/pieces.h"
#include "binding/plan.h"
#include "common/result.h"

namespace mvbind {

// What binding did besides moving names, for the report.
struct BindFacts {
    bool changed = false;                // the output differs from the input
    bool started_from_original = false;  // the input was bound before
    bool binding_removed = false;        // ... and the output is its original again
    bool changes_kept = false;           // the input was changed after binding, and that was let be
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

// What a binding changes, as the writer is told before it writes.
struct Changes {
    // Header fields and the new section header: bytes that no section maps.
    std::vector<Range> fields;
    // Bytes of the image's data: bound IAT slots reset, the file offsets of
    // debug data that moves with the overlay.
    std::vector<Range> data;
    std::uint64_t insert_offset = 0;  // where the new block goes in, in the original
    std::uint64_t insert_length = 0;
    Range certificate;  // the certificate table removed, in the original
    Range section;      // the new section's file data, in the output
    std::uint32_t section_address = 0;
};

struct BindOutput {
    // Its head holds everything up to the end of the new section, so the
    // tool's reader can read it back; the rest points into the input, which
    // must outlive it.
    PieceFile file;
    BindFacts facts;
    Changes changes;
};

// The bound copy of `file` (read as `img` and `imports`) that `plan`
// describes, when the plan moves something.
Result<BindOutput> WriteBinding(const std::vector<std::uint8_t> &file, const PeImage &img, const ImportTables &imports,
                                const Plan &plan, const BindOptions &options);

}  // namespace mvbind
