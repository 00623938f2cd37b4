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

#include "binding/facts.h"
#include "binding/names.h"
#include "binding/plan.h"
#include "common/pieces.h"
#include "common/result.h"
#include "pe/bytes.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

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
