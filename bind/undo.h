// The undo record that binding leaves in its new section: every byte range
// of the original file that binding changed, with the original bytes, the
// block it inserted and the certificate table it removed. With it the rebound
// file alone gives the original back, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "names.h"
#include "pieces.h"
#include "result.h"

namespace mvbind {

struct Patch {
    std::uint32_t offset = 0;  // in the original file (the same in the rebound one)
    std::vector<std::uint8_t> original;
};

struct UndoRecord {
    std::uint64_t original_size = 0;
    std::uint64_t original_hash = 0;
    Selection selection = 0;
    std::string dll;
    std::uint32_t insert_offset = 0;  // where the new section's block went in
    std::uint32_t insert_length = 0;
    std::uint32_t certificate_offset = 0;  // where the removed table was, in the original
    std::vector<std::uint8_t> certificate;
    std::vector<Patch> patches;
};

// The name of the section that carries the record and the new imports.
inline constexpr char kSectionName[] = ".mvbind";

std::vector<std::uint8_t> EncodeUndo(const UndoRecord &record);
// The record at the start of `size` bytes; a failure when it is not one.
Result<UndoRecord> DecodeUndo(const std::uint8_t *data, std::size_t size);
// Whether `size` bytes start with the record's magic.
bool HasUndoMagic(const std::uint8_t *data, std::size_t size);

// A 64-bit hash of a whole file, to tell a restore that came out wrong.
std::uint64_t FileHash(const std::vector<Span> &pieces);

}  // namespace mvbind
