// The undo record that binding leaves in its new section: every byte range
// of the original file that binding changed, with the original bytes, the
// block it inserted and the certificate table it removed, and hashes of the
// original and of the bound file as written. With it the bound file alone
// gives the original back, byte for byte, and tells when it was changed
// after binding. Since version 03 the record also carries a hash of itself,
// so that a damaged record is refused before anything is made of it, even
// when the file was changed after binding and the whole-file hashes no
// longer check the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binding/names.h"
#include "common/pieces.h"
#include "common/result.h"

namespace mvbind {

struct Patch {
    std::uint32_t offset = 0;  // in the original file (the same in the bound one)
    std::vector<std::uint8_t> original;
};

struct UndoRecord {
    int version = 3;               // 2 for a record of morvalin-bind 1.0.0, which has no hash of its own
    std::uint64_t bound_hash = 0;  // BoundFileHash of the file that binding wrote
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
// Where in the record the bound file's hash lies, and the record's own
// hash right after it.
inline constexpr std::size_t kBoundHashOffset = 12;
inline constexpr std::size_t kRecordHashOffset = 20;
// The bytes from kBoundHashOffset that BoundFileHash reads as zero in a
// record of `version`: its hash fields.
std::size_t HashFieldsSize(int version);

// A record of the current version, its own hash left zero: binding fills
// in the bound file's hash, then the record's (RecordHash).
std::vector<std::uint8_t> EncodeUndo(const UndoRecord &record);
// The record at the start of `size` bytes; a failure when it is not one,
// or (since version 03) when it does not match its own hash.
Result<UndoRecord> DecodeUndo(const std::uint8_t *data, std::size_t size);
// The hash of the `size` bytes of an encoded record, with the field that
// holds it read as zero.
std::uint64_t RecordHash(const std::uint8_t *record, std::size_t size);
// Whether `size` bytes start as a record of this tool does, of any version.
bool HasUndoMagic(const std::uint8_t *data, std::size_t size);

// A 64-bit hash of a whole file in FNV-1a's manner, a word at a time (see
// undo.cpp), to tell a restore that came out wrong or a bound file changed
// since; records hold it, so it never changes.
std::uint64_t FileHash(const std::vector<Span> &pieces);
// The hash of a bound file, its record's hash fields (`hash_fields` bytes,
// HashFieldsSize) and its header checksum read as zero: those fields depend
// on the hash, and the checksum on all of them.
std::uint64_t BoundFileHash(const std::vector<Span> &pieces, std::uint64_t record_offset, std::size_t hash_fields,
                            std::uint64_t checksum_offset);

}  // namespace mvbind
