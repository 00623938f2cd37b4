// The check of every bound file before it is written, independent of the
// plan that made it: outside the ranges that the writer was told it would
// change and the block it inserted, the output is the input byte for byte
// (the overlay at its new place, the certificate table cut out); no header
// field that it changes lies in a section's file data, so every section of
// the input maps to the same bytes but the IAT slots and file offsets it
// resets; the new section lies where the loader maps it; its record gives
// the input back; and read back, the output imports what the input imports,
// slot for slot, with exactly the moved names from the target DLL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/names.h"
#include "common/pieces.h"
#include "common/result.h"
#include "binding/writer.h"

namespace mvbind {

Status VerifyRebound(const std::vector<std::uint8_t> &original, const PieceFile &rebound, const Changes &changes,
                     Selection moved, const std::string &dll);

}  // namespace mvbind
