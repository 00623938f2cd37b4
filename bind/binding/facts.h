// The facts of a binding, for the reports: what binding did besides moving
// names. Apart from the writer that gathers them, so that a report knows the
// facts and nothing of how they were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "binding/names.h"

namespace mvbind {

struct BindFacts {
    bool changed = false;                // the output differs from the input
    bool started_from_original = false;  // the input was bound before
    std::string earlier_dll;             // ... to this DLL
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

}  // namespace mvbind
