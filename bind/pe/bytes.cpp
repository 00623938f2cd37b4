#include "pe/bytes.h"

#include <algorithm>

namespace mvbind {

std::vector<Range> Merged(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> merged;
    for (const Range &r : ranges) {
        if (r.length == 0) continue;
        if (!merged.empty() && r.offset <= merged.back().end())
            merged.back().length = std::max(merged.back().end(), r.end()) - merged.back().offset;
        else
            merged.push_back(r);
    }
    return merged;
}

std::optional<std::uint64_t> ByteView::FindZero(std::uint64_t offset, std::uint64_t limit) const {
    if (offset >= size_) return std::nullopt;
    const std::uint64_t n = std::min<std::uint64_t>(limit, size_ - offset);
    const void *zero = std::memchr(data_ + offset, 0, static_cast<std::size_t>(n));
    if (zero == nullptr) return std::nullopt;
    return offset + static_cast<std::uint64_t>(static_cast<const std::uint8_t *>(zero) - (data_ + offset));
}

Status ByteWriter::WriteBytes(std::uint64_t offset, const void *data, std::size_t length) {
    const Range write{offset, length};
    if (!InBounds(offset, length, bytes_.size()))
        return Fail("internal error: a write of " + std::to_string(length) + " bytes at " + Hex(offset) +
                    " runs past the end of the output");
    // The last allowed range that begins at or before the write must hold it.
    auto after = std::upper_bound(allowed_.begin(), allowed_.end(), Range{offset, ~std::uint64_t{0}});
    if (length != 0 && (after == allowed_.begin() || (after - 1)->end() < write.end()))
        return Fail("internal error: a write of " + std::to_string(length) + " bytes at " + Hex(offset) +
                    " lies outside the ranges planned for it");
    if (length != 0) std::memcpy(bytes_.data() + offset, data, length);
    return Status();
}

}  // namespace mvbind
