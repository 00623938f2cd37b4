#include "checksum.h"

namespace mvbind {

std::uint32_t PeChecksum(const std::uint8_t *data, std::size_t size, std::size_t field_offset) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; i += 2) {
        if (i >= field_offset && i < field_offset + 4) continue;
        std::uint32_t word = data[i];
        if (i + 1 < size) word |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + size);
}

}  // namespace mvbind
