// The check of every bound file before it is written, independent of the
// plan that made it: outside the ranges that the writer was told it would
// change and the block it inserted, the output is the input byte for byte
// (the overlay at its new place, the certificate table cut out); no header
// field that it changes lies in a section's file data, so every section of
// the input maps to the same bytes but the IAT slots and file offsets it
// resets; the new section lies where the loader maps it; its record gives
// the input back; and read back, the output imports what the input imports,
// slot for slot, with exactly the selected names from the target DLL.
//
// It shares with the planner only the readers of the file (pe/), the
// record's format (undo.h, restore.h) and the lists of names: it reads the
// export lists itself, the bridge's for Mode::kBridge and the library's for
// Mode::kDirect, and works out from the selection asked for, by a rule of
// its own, which slots must go to the target; the bits of a selection are
// names.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/names.h"
#include "binding/writer.h"
#include "common/pieces.h"
#include "common/result.h"

namespace mvbind {

Status VerifyRebound(const std::vector<std::uint8_t> &original, const PieceFile &rebound, const Changes &changes,
                     Mode mode, Selection selection, const std::string &dll);

}  // namespace mvbind
