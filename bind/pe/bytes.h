// The one place where a range of bytes is checked before it is read or
// written. Offsets and lengths are 64-bit, so that no sum of two 32-bit
// fields of a file wraps around; a range is good only when it lies wholly
// inside the buffer. Writes are also held to the ranges that the writer was
// told it may change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace mvbind {

struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    std::uint64_t end() const { return offset + length; }
    bool Overlaps(const Range &o) const { return offset < o.end() && o.offset < end(); }
    bool operator<(const Range &o) const { return offset < o.offset || (offset == o.offset && length < o.length); }
    bool operator==(const Range &o) const { return offset == o.offset && length == o.length; }
};

// Sorted, with ranges that touch or overlap joined into one.
std::vector<Range> Merged(std::vector<Range> ranges);

// Whether `length` bytes at `offset` lie within `size` bytes.
constexpr bool InBounds(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// 4 GiB: the size of a 32-bit address space, and more than any PE file.
inline constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
// Whether `length` bytes at `offset` end at or below 4 GiB, so that each of
// them has a 32-bit RVA: a table that would run on past it has no end.
constexpr bool FitsBelow4G(std::uint64_t offset, std::uint64_t length) { return InBounds(offset, length, k4GiB); }
// Whether `value` fits a 32-bit field.
constexpr bool FitsIn32(std::uint64_t value) { return value < k4GiB; }

class ByteView {
   public:
    ByteView() = default;
    ByteView(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    bool Has(std::uint64_t offset, std::uint64_t length) const { return InBounds(offset, length, size_); }

    // `length` bytes at `offset`, for scanning and comparing; null when they
    // do not all lie in the buffer.
    const std::uint8_t *At(std::uint64_t offset, std::uint64_t length) const {
        return Has(offset, length) ? data_ + offset : nullptr;
    }
    // A structure copied out of the buffer.
    template <class T>
    std::optional<T> Get(std::uint64_t offset) const {
        const std::uint8_t *p = At(offset, sizeof(T));
        if (p == nullptr) return std::nullopt;
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    // The same, or a failure that names `what` and where it is.
    template <class T>
    Result<T> Read(std::uint64_t offset, const std::string &what) const {
        std::optional<T> value = Get<T>(offset);
        if (!value) return Fail(what + " (at offset " + Hex(offset) + ") runs past the end of the file");
        return *value;
    }
    // The offset of the first zero byte among `limit` bytes from `offset`
    // (fewer where the buffer ends), if there is one.
    std::optional<std::uint64_t> FindZero(std::uint64_t offset, std::uint64_t limit) const;

   private:
    const std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
};

// Writes into a buffer, only inside the buffer and inside the ranges it was
// given; a write elsewhere is the writer's own mistake, reported as one.
class ByteWriter {
   public:
    ByteWriter(std::vector<std::uint8_t> &bytes, std::vector<Range> allowed)
        : bytes_(bytes), allowed_(Merged(std::move(allowed))) {}

    Status WriteBytes(std::uint64_t offset, const void *data, std::size_t length);
    template <class T>
    Status Write(std::uint64_t offset, const T &value) {
        return WriteBytes(offset, &value, sizeof value);
    }
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

   private:
    std::vector<std::uint8_t> &bytes_;
    std::vector<Range> allowed_;
};

}  // namespace mvbind
