// Binding a file's imports to the bridge or to morvalin.dll, in memory: the file is read as
// the loader reads it, planned, written and checked independently of the
// plan, all before anything goes to disk. A file bound before starts from
// its original, so that binding it again gives what binding the original
// once would.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/plan.h"
#include "binding/writer.h"
#include "common/result.h"

namespace mvbind {

// The bound copy of `file`. Fails with the reason when the file cannot be
// bound safely; a file with nothing to bind comes back as it is (or, when
// the tool bound it before, as its original).
Result<BindOutput> Bind(const std::vector<std::uint8_t> &file, const BindOptions &options);

}  // namespace mvbind
