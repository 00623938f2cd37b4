// The plan of a binding: which runs of IAT slots go to the target DLL, and
// whether the file leaves room to do it safely (no CLR header, a signature
// only when it may be removed, a place for one more section header, bound
// slots that can be reset on disk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/names.h"
#include "binding/options.h"
#include "common/result.h"
#include "pe/header_room.h"
#include "pe/image.h"
#include "pe/imports.h"

namespace mvbind {

// A run of neighbouring IAT slots of one descriptor that go to one DLL.
struct Run {
    std::size_t first = 0;
    std::size_t count = 0;
    bool rebound = false;
};

struct DescriptorPlan {
    bool affected = false;  // split into runs
    bool unbind = false;    // bound slots to reset
    std::vector<Run> runs;
};

struct Plan {
    std::vector<DescriptorPlan> descriptors;
    Selection moved = 0;
    std::size_t slots = 0;
    std::size_t new_descriptors = 0;
    HeaderRoom room;
    std::uint64_t insert_offset = 0;  // where the new section's block goes in
    std::uint64_t certificate_offset = 0;
    std::uint64_t certificate_size = 0;
    bool clear_force_integrity = false;
};

// Whether `e` of `d` is one of the selected names, by name, from a system
// DLL that exports it.
bool Selected(const ImportDescriptor &d, const ImportEntry &e, Selection selection);

// Why `img` is one of morvalin's own DLLs (by the name that its export
// directory gives it), which binding refuses; nothing when it is not.
std::optional<std::string> MorvalinDll(const PeImage &img);

// The plan for `img`; a failure with the reason when the file cannot be
// bound safely. A plan that moves nothing (moved 0) is no failure; a .NET
// file gets one.
Result<Plan> MakePlan(const PeImage &img, const ImportTables &imports, const BindOptions &options);

}  // namespace mvbind
