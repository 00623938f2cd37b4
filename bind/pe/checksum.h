// The PE header checksum, as the loader checks it for drivers and
// MapFileAndCheckSum computes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pieces.h"

namespace mvbind {

// The checksum of `size` bytes whose checksum field is at `field_offset`
// (read as zero).
std::uint32_t PeChecksum(const std::uint8_t *data, std::size_t size, std::size_t field_offset);
// The same over a file in pieces.
std::uint32_t PeChecksum(const std::vector<Span> &pieces, std::size_t field_offset);

}  // namespace mvbind
