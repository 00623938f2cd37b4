#include "pe/checksum.h"

namespace mvbind {

std::uint32_t PeChecksum(const std::uint8_t *data, std::size_t size, std::size_t field_offset) {
    return PeChecksum(std::vector<Span>{{data, size}}, field_offset);
}

std::uint32_t PeChecksum(const std::vector<Span> &pieces, std::size_t field_offset) {
    // The sum of the file's 16-bit little-endian words with the carries
    // folded in, the checksum field read as zero, plus the file's size; a
    // byte's place in its word is the parity of its offset in the file,
    // whatever piece it is in. Folding keeps the sum's value modulo 0xFFFF,
    // so it can wait for the end: a file below 4 GiB has fewer than 2^31
    // words, whose sum stays below 2^47 in 64 bits.
    std::uint64_t sum = 0;
    std::size_t at = 0;
    for (const Span &piece : pieces) {
        std::size_t i = 0;
        while (i < piece.size) {
            // Whole words away from the checksum field: the common case.
            if ((at & 1) == 0 && (at + 2 <= field_offset || at >= field_offset + 4) && piece.size - i >= 2) {
                sum += piece.data[i] | static_cast<std::uint32_t>(piece.data[i + 1]) << 8;
                i += 2;
                at += 2;
            } else {
                if (at < field_offset || at >= field_offset + 4)
                    sum += static_cast<std::uint64_t>(piece.data[i]) << (8 * (at & 1));
                ++i;
                ++at;
            }
        }
    }
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + at);
}

}  // namespace mvbind
