#include "binding/restore.h"

#include <cstring>

#include "pe/checksum.h"

namespace mvbind {

namespace {

std::uint64_t ChecksumOffset(const PeImage &img) {
    return img.optional_header_offset + offsetof(pe::OptionalHeader32, check_sum);
}

}  // namespace

Result<std::optional<ToolBinding>> FindToolBinding(const PeImage &img) {
    for (const Section &s : img.sections) {
        const std::uint8_t *data = img.file.At(s.file_offset, s.raw_size);
        if (s.name != kSectionName || data == nullptr) continue;
        // No other tool names a section so: one that does not start with a
        // record holds a damaged one.
        if (!HasUndoMagic(data, s.raw_size))
            return Fail("the morvalin-bind record is damaged (" + s.Label() + " does not start with one)");
        if (&s != &img.sections.back())
            return Fail("the file was changed after binding: " + img.sections.back().Label() +
                        " follows morvalin-bind's section");
        Result<UndoRecord> record = DecodeUndo(data, s.raw_size);
        if (!record.ok()) return Fail(record.error());
        return std::optional<ToolBinding>(ToolBinding{&s, std::move(*record)});
    }
    return std::optional<ToolBinding>();
}

Result<bool> IsBoundByTool(const std::vector<std::uint8_t> &file) {
    Result<PeImage> img = ReadPeImage(file.data(), file.size());
    if (!img.ok()) return false;
    Result<std::optional<ToolBinding>> binding = FindToolBinding(*img);
    if (!binding.ok()) return Fail(binding.error());
    return binding->has_value();
}

bool MatchesRecord(const PeImage &img, const std::vector<Span> &file, const ToolBinding &binding) {
    if (BoundFileHash(file, binding.section->file_offset, HashFieldsSize(binding.record.version),
                      ChecksumOffset(img)) != binding.record.bound_hash)
        return false;
    // The checksum, which the hash leaves out: binding recomputed it when
    // the original had one (its field is then among the patches), and left
    // it zero otherwise.
    const std::uint64_t field = ChecksumOffset(img);
    bool recomputed = false;
    for (const Patch &p : binding.record.patches)
        recomputed = recomputed || Range{p.offset, p.original.size()}.Overlaps({field, 4});
    const std::uint32_t checksum = img.optional.check_sum;
    return checksum == (recomputed ? PeChecksum(file, static_cast<std::size_t>(field)) : 0);
}

Result<Restored> Restore(const std::vector<std::uint8_t> &file, bool keep_changes) {
    Result<PeImage> img = ReadPeImage(file.data(), file.size());
    if (!img.ok()) return Fail(img.error());
    Result<std::optional<ToolBinding>> found = FindToolBinding(*img);
    if (!found.ok()) return Fail(found.error());
    if (!*found) return Fail("not bound by morvalin-bind");
    const Section &section = *(*found)->section;
    UndoRecord &r = (*found)->record;
    Restored restored;
    if (!MatchesRecord(*img, {{file.data(), file.size()}}, **found)) {
        if (!keep_changes)
            return Fail(
                "the file was changed after binding (it no longer matches the record that binding left in it); "
                "--keep-changes restores it all the same, keeping the changes outside the bytes that binding wrote");
        // Only the record's own hash can tell a damaged record from a file
        // changed after binding, and a record of 1.0.0 has none.
        if (r.version < 3)
            return Fail(
                "the file was changed after binding, and its record (written by morvalin-bind 1.0.0) "
                "carries no check of its own, so --keep-changes cannot tell a change from a damaged record: undo the "
                "change and restore it without --keep-changes");
        restored.changes_kept = true;
    }

    const std::uint64_t insert_end = std::uint64_t{r.insert_offset} + r.insert_length;
    if (insert_end > file.size() || r.insert_offset > section.file_offset ||
        std::uint64_t{section.file_offset} + section.raw_size > insert_end)
        return Fail("the morvalin-bind record is damaged (the inserted block is not where it says)");
    PieceFile &original = restored.file;
    original.head.assign(file.begin(), file.begin() + r.insert_offset);
    const std::size_t after_size = file.size() - static_cast<std::size_t>(insert_end);
    const std::uint8_t *after = img->file.At(insert_end, after_size);
    if (!r.certificate.empty()) {
        if (r.certificate_offset < r.insert_offset || r.certificate_offset - r.insert_offset > after_size)
            return Fail("the morvalin-bind record is damaged (certificate table offset)");
        const std::size_t before_cert = r.certificate_offset - r.insert_offset;
        original.rest.push_back({after, before_cert});
        original.kept.push_back(std::move(r.certificate));
        original.rest.push_back({original.kept.back().data(), original.kept.back().size()});
        original.rest.push_back({after + before_cert, after_size - before_cert});
    } else {
        original.rest.push_back({after, after_size});
    }
    std::vector<Range> patched;
    for (const Patch &p : r.patches) patched.push_back({p.offset, p.original.size()});
    ByteWriter w(original.head, patched);
    for (const Patch &p : r.patches) {
        Status s = w.WriteBytes(p.offset, p.original.data(), p.original.size());
        if (!s.ok()) return Fail("the morvalin-bind record is damaged (a patch lies past the inserted block)");
    }
    if (!restored.changes_kept && (original.size() != r.original_size || FileHash(original.Spans()) != r.original_hash))
        return Fail("the morvalin-bind record is damaged: the restored bytes do not match the original's hash");
    return restored;
}

}  // namespace mvbind
