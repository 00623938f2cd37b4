// What a file becomes, in memory: its binding or, with --restore, its
// original. A run over one FILE and a run over a set make it the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/options.h"
#include "binding/writer.h"
#include "common/pieces.h"
#include "common/result.h"

namespace mvbind {

struct Product {
    PieceFile restored;
    std::optional<BindOutput> bound;
    bool changed = true;
    bool changes_kept = false;  // --keep-changes let an edit after binding be

    const PieceFile &file() const { return bound ? bound->file : restored; }
};

// The product of `input`, which must outlive it: its original when
// `restore` (as options.keep_changes allows), else its binding.
Result<Product> MakeProduct(const std::vector<std::uint8_t> &input, const BindOptions &options, bool restore);

}  // namespace mvbind
