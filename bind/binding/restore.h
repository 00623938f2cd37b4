// A file bound by the tool: the one test of whether it is one, and the
// original that its record gives back. A bound file whose bytes no longer
// match the hash its record keeps was changed after binding; restoring it
// then is refused unless the changes are to be kept.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/undo.h"
#include "common/pieces.h"
#include "common/result.h"
#include "pe/image.h"

namespace mvbind {

struct ToolBinding {
    const Section *section = nullptr;  // of the image it was found in
    UndoRecord record;
};

// The tool's record in `img`: none when the file was not bound by the tool,
// a failure when it carries a record that is damaged, of another version,
// or followed by a section of someone else's.
Result<std::optional<ToolBinding>> FindToolBinding(const PeImage &img);

// Whether `file` was bound by the tool, by the same test.
Result<bool> IsBoundByTool(const std::vector<std::uint8_t> &file);

// Whether a bound file (read as `img`, whose bytes are all of `file`) is as
// binding wrote it.
bool MatchesRecord(const PeImage &img, const std::vector<Span> &file, const ToolBinding &binding);

struct Restored {
    PieceFile file;  // points into the bound file
    bool changes_kept = false;
};

// The original of a file that the tool bound. A file changed after binding
// is refused, unless `keep_changes`: then the changes outside the bytes
// that binding wrote stay in the original.
Result<Restored> Restore(const std::vector<std::uint8_t> &file, bool keep_changes = false);

}  // namespace mvbind
