// A file as pieces: bytes of its own, then runs of buffers that someone else
// holds. Binding and restoring change only a file's first part and cut or
// insert blocks further on, so a 100 MiB overlay is written straight from
// the input instead of being copied once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mvbind {

struct Span {
    const std::uint8_t *data;
    std::size_t size;
};

class PieceFile {
   public:
    PieceFile() = default;
    // Moves keep the spans valid (a vector's buffer moves with it); copies
    // would not.
    PieceFile(PieceFile &&) = default;
    PieceFile &operator=(PieceFile &&) = default;
    PieceFile(const PieceFile &) = delete;
    PieceFile &operator=(const PieceFile &) = delete;

    std::vector<std::uint8_t> head;  // the file's first bytes
    std::vector<Span> rest;          // what follows, in order
    // Buffers that spans of `rest` may point into, kept alive with the file.
    std::vector<std::vector<std::uint8_t>> kept;

    std::size_t size() const {
        std::size_t n = head.size();
        for (const Span &s : rest) n += s.size;
        return n;
    }
    std::vector<Span> Spans() const {
        std::vector<Span> all{{head.data(), head.size()}};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    std::vector<std::uint8_t> Flatten() const {
        std::vector<std::uint8_t> all;
        all.reserve(size());
        for (const Span &s : Spans()) all.insert(all.end(), s.data, s.data + s.size);
        return all;
    }
    bool Equals(const std::vector<std::uint8_t> &bytes) const {
        if (bytes.size() != size()) return false;
        std::size_t at = 0;
        for (const Span &s : Spans()) {
            for (std::size_t i = 0; i < s.size; ++i)
                if (bytes[at + i] != s.data[i]) return false;
            at += s.size;
        }
        return true;
    }
};

}  // namespace mvbind
