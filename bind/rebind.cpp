#include "rebind.h"

#include <algorithm>
#include <cstring>

#include "checksum.h"
#include "plan.h"
#include "undo.h"

namespace mvbind {

namespace {

constexpr std::uint32_t kDescriptorSize = 20;
// Initialised data, readable: the loader writes only the IAT, which stays
// where it was.
constexpr std::uint32_t kSectionCharacteristics = 0x40000040;

std::uint64_t AlignUp(std::uint64_t v, std::uint32_t alignment) {
    return (v + alignment - 1) & ~std::uint64_t{alignment - 1};
}

const Section *ToolSection(const PeImage &img) {
    if (img.sections.empty() || img.sections.back().name != kSectionName) return nullptr;
    const Section &s = img.sections.back();
    if (!HasUndoMagic(img.data + s.raw_pointer, s.raw_size)) return nullptr;
    return &s;
}

// Sorted, merged byte ranges of the original that binding overwrites.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Merge(std::vector<std::pair<std::uint32_t, std::uint32_t>> r) {
    std::sort(r.begin(), r.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
    for (const auto &[begin, end] : r) {
        if (!merged.empty() && begin <= merged.back().second)
            merged.back().second = std::max(merged.back().second, end);
        else
            merged.push_back({begin, end});
    }
    return merged;
}

Result<BindOutput> BindOriginal(const std::vector<std::uint8_t> &file, const BindOptions &options) {
    Result<PeImage> read = ReadPeImage(file.data(), file.size());
    if (!read.ok()) return Fail(read.error());
    const PeImage &img = *read;
    if (img.machine != 0x14C) return Fail("not a 32-bit x86 program (machine " + Hex(img.machine) + ")");
    Result<ImportTables> tables = ReadImports(img);
    if (!tables.ok()) return Fail(tables.error());
    const ImportTables &imports = *tables;
    Result<Plan> planned = MakePlan(img, imports, options);
    if (!planned.ok()) return Fail(planned.error());
    const Plan &plan = *planned;

    BindOutput out;
    out.facts.overlay = img.size - img.end_of_sections;
    if (plan.moved == 0) {
        out.file.rest.push_back({file.data(), file.size()});
        return out;
    }

    // What the original loses: the header area, up to and with the new
    // section header, and the slots of bound descriptors.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    ranges.push_back({0, plan.header_end + layout::kSectionHeaderSize});
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i)
        if (plan.descriptors[i].unbind)
            for (const ImportEntry &e : imports.descriptors[i].entries)
                ranges.push_back({e.slot_offset, e.slot_offset + 4});
    // Debug data kept after the sections moves with the overlay; its
    // directory entries say where it is by file offset.
    std::vector<std::uint32_t> debug_pointers;
    const DataDirectory debug =
        img.directory_count > kDebugDirectory ? img.directories[kDebugDirectory] : DataDirectory{};
    for (std::uint32_t i = 0; debug.rva != 0 && i < debug.size / 28 && i < 1024; ++i) {
        std::uint32_t at = 0;
        if (std::uint64_t{debug.rva} + 28ull * i + 28 > 0xFFFFFFFFu || !img.Offset(debug.rva + 28 * i, 28, at)) break;
        const std::uint32_t pointer = img.FileU32(at + 24);
        if (pointer != 0 && pointer >= plan.insert_offset && pointer < img.size) {
            debug_pointers.push_back(at + 24);
            ranges.push_back({at + 24, at + 28});
        }
    }
    UndoRecord record;
    record.original_size = file.size();
    record.original_hash = FileHash({{file.data(), file.size()}});
    record.selection = plan.moved;
    record.dll = options.dll;
    record.certificate_offset = static_cast<std::uint32_t>(plan.certificate_offset);
    record.certificate.assign(
        file.begin() + static_cast<std::ptrdiff_t>(plan.certificate_offset),
        file.begin() + static_cast<std::ptrdiff_t>(plan.certificate_offset + plan.certificate_size));
    for (const auto &[begin, end] : Merge(ranges))
        record.patches.push_back({begin, std::vector<std::uint8_t>(file.begin() + begin, file.begin() + end)});

    // The new section: record, descriptors, lookup tables, the DLL's name.
    std::size_t descriptor_count = 0;
    std::size_t table_words = 0;
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i) {
        const DescriptorPlan &dp = plan.descriptors[i];
        if (!dp.affected) {
            ++descriptor_count;
            continue;
        }
        descriptor_count += dp.runs.size();
        for (const Run &r : dp.runs) table_words += r.count + 1;
    }
    const std::size_t record_size = EncodeUndo(record).size();
    const std::uint64_t descriptors_at = AlignUp(record_size, 4);
    const std::uint64_t tables_at = descriptors_at + (descriptor_count + 1) * kDescriptorSize;
    const std::uint64_t name_at = tables_at + table_words * 4;
    const std::uint64_t content_size = name_at + options.dll.size() + 1;
    const std::uint64_t raw_size = AlignUp(content_size, img.file_alignment);
    const std::uint64_t raw_pointer = AlignUp(plan.insert_offset, img.file_alignment);
    std::uint64_t image_end = AlignUp(plan.size_of_headers, img.section_alignment);
    for (const Section &s : img.sections)
        image_end =
            std::max<std::uint64_t>(image_end, std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.raw_size));
    const std::uint64_t virtual_address = AlignUp(image_end, img.section_alignment);
    const std::uint64_t size_of_image = AlignUp(virtual_address + content_size, img.section_alignment);
    const std::uint64_t insert_length = raw_pointer - plan.insert_offset + raw_size;
    const std::uint64_t out_size = file.size() + insert_length - plan.certificate_size;
    if (size_of_image > 0xFFFFFFFFu || out_size > 0xFFFFFFFFu || raw_pointer + raw_size > 0xFFFFFFFFu)
        return Fail("the rebound file would pass 4 GiB");
    record.insert_offset = static_cast<std::uint32_t>(plan.insert_offset);
    record.insert_length = static_cast<std::uint32_t>(insert_length);
    const std::vector<std::uint8_t> encoded = EncodeUndo(record);

    std::vector<std::uint8_t> &bytes = out.file.head;
    bytes.reserve(static_cast<std::size_t>(raw_pointer + raw_size));
    bytes.insert(bytes.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(plan.insert_offset));
    bytes.resize(static_cast<std::size_t>(raw_pointer + raw_size), 0);
    std::uint8_t *section = bytes.data() + raw_pointer;
    std::memcpy(section, encoded.data(), encoded.size());
    const auto va = static_cast<std::uint32_t>(virtual_address);
    std::uint8_t *descriptor = section + descriptors_at;
    std::uint64_t table = tables_at;
    const auto name_rva = static_cast<std::uint32_t>(va + name_at);
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i) {
        const ImportDescriptor &d = imports.descriptors[i];
        const DescriptorPlan &dp = plan.descriptors[i];
        if (!dp.affected) {
            StoreU32(descriptor, d.original_first_thunk);
            StoreU32(descriptor + 4, dp.unbind ? 0 : d.time_date_stamp);
            StoreU32(descriptor + 8, dp.unbind ? 0 : d.forwarder_chain);
            StoreU32(descriptor + 12, d.name_rva);
            StoreU32(descriptor + 16, d.first_thunk);
            descriptor += kDescriptorSize;
            continue;
        }
        for (const Run &r : dp.runs) {
            StoreU32(descriptor, static_cast<std::uint32_t>(va + table));
            StoreU32(descriptor + 4, 0);
            StoreU32(descriptor + 8, 0);
            StoreU32(descriptor + 12, r.rebound ? name_rva : d.name_rva);
            StoreU32(descriptor + 16, d.entries[r.first].slot_rva);
            descriptor += kDescriptorSize;
            for (std::size_t k = 0; k < r.count; ++k, table += 4)
                StoreU32(section + table, d.entries[r.first + k].lookup);
            table += 4;  // the terminator, already zero
        }
    }
    std::memcpy(section + name_at, options.dll.data(), options.dll.size());

    // The overlay, after the new section, without the certificate table.
    const auto insert_at = static_cast<std::size_t>(plan.insert_offset);
    if (plan.certificate_size != 0) {
        const auto cert_at = static_cast<std::size_t>(plan.certificate_offset);
        const auto cert_end = static_cast<std::size_t>(plan.certificate_offset + plan.certificate_size);
        out.file.rest.push_back({file.data() + insert_at, cert_at - insert_at});
        out.file.rest.push_back({file.data() + cert_end, file.size() - cert_end});
    } else {
        out.file.rest.push_back({file.data() + insert_at, file.size() - insert_at});
    }

    // The headers.
    std::uint8_t *pe = bytes.data() + img.pe_offset;
    std::uint8_t *opt = bytes.data() + img.optional_header_offset;
    StoreU16(pe + layout::kNumberOfSections, static_cast<std::uint16_t>(img.sections.size() + 1));
    const bool symbols_moved = img.pointer_to_symbol_table != 0 && img.pointer_to_symbol_table >= plan.insert_offset;
    std::uint8_t *header = bytes.data() + plan.header_end;
    std::memset(header, 0, layout::kSectionHeaderSize);
    std::memcpy(header, kSectionName, sizeof kSectionName - 1);
    StoreU32(header + 8, static_cast<std::uint32_t>(content_size));
    StoreU32(header + 12, va);
    StoreU32(header + 16, static_cast<std::uint32_t>(raw_size));
    StoreU32(header + 20, static_cast<std::uint32_t>(raw_pointer));
    StoreU32(header + 36, kSectionCharacteristics);
    StoreU32(opt + layout::kSizeOfInitializedData, img.size_of_initialized_data + static_cast<std::uint32_t>(raw_size));
    StoreU32(opt + layout::kSizeOfImage, static_cast<std::uint32_t>(size_of_image));
    StoreU32(opt + layout::kSizeOfHeaders, plan.size_of_headers);
    std::uint8_t *dirs = opt + layout::kDirectories;
    StoreU32(dirs + 8 * kImportDirectory, static_cast<std::uint32_t>(va + descriptors_at));
    StoreU32(dirs + 8 * kImportDirectory + 4, static_cast<std::uint32_t>((descriptor_count + 1) * kDescriptorSize));
    if (imports.bound_directory) {
        StoreU32(dirs + 8 * kBoundImportDirectory, 0);
        StoreU32(dirs + 8 * kBoundImportDirectory + 4, 0);
        out.facts.bound_directory_dropped = true;
    }
    if (plan.certificate_size != 0) {
        StoreU32(dirs + 8 * kCertificateDirectory, 0);
        StoreU32(dirs + 8 * kCertificateDirectory + 4, 0);
        out.facts.signature_removed = true;
    }
    if (plan.clear_force_integrity) {
        StoreU16(opt + layout::kDllCharacteristics,
                 static_cast<std::uint16_t>(img.dll_characteristics & ~kForceIntegrity));
        out.facts.force_integrity_cleared = true;
    }
    // An offset at or after the insertion moves by the inserted block, and
    // back by the certificate table when it lay after that.
    const auto moved_offset = [&](std::uint64_t offset) {
        std::uint64_t moved = offset + insert_length;
        if (plan.certificate_size != 0 && offset >= plan.certificate_offset + plan.certificate_size)
            moved -= plan.certificate_size;
        return static_cast<std::uint32_t>(moved);
    };
    if (symbols_moved) StoreU32(pe + layout::kPointerToSymbolTable, moved_offset(img.pointer_to_symbol_table));
    for (const std::uint32_t at : debug_pointers) StoreU32(bytes.data() + at, moved_offset(LoadU32(bytes.data() + at)));
    // Bound slots hold addresses the loader may trust; back to the names.
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i)
        if (plan.descriptors[i].unbind)
            for (const ImportEntry &e : imports.descriptors[i].entries) {
                StoreU32(bytes.data() + e.slot_offset, e.lookup);
                ++out.facts.slots_reset;
            }
    if (img.checksum != 0) {
        const std::size_t field = img.optional_header_offset + layout::kCheckSum;
        StoreU32(bytes.data() + field, PeChecksum(out.file.Spans(), field));
        out.facts.checksum_recomputed = true;
    }

    out.facts.changed = true;
    out.facts.moved = plan.moved;
    out.facts.slots = plan.slots;
    out.facts.descriptors = plan.new_descriptors;
    out.facts.headers_grown = plan.size_of_headers != img.size_of_headers;
    out.facts.overlay = img.size - img.end_of_sections - plan.certificate_size;
    out.facts.overlay_moved_by = out.facts.overlay != 0 ? insert_length : 0;

    // The head holds every section: what the reader needs to read it back.
    Result<bool> verified = VerifyRebound(file, bytes, plan.moved, options.dll);
    if (!verified.ok())
        return Fail("internal error, nothing written: the rebound copy does not read back (" + verified.error() + ")");
    return out;
}

}  // namespace

bool IsBoundByTool(const std::vector<std::uint8_t> &file) {
    Result<PeImage> img = ReadPeImage(file.data(), file.size());
    return img.ok() && ToolSection(*img) != nullptr;
}

Result<PieceFile> Restore(const std::vector<std::uint8_t> &file) {
    Result<PeImage> img = ReadPeImage(file.data(), file.size());
    if (!img.ok()) return Fail(img.error());
    const Section *section = ToolSection(*img);
    if (section == nullptr) return Fail("not bound by morvalin-bind");
    Result<UndoRecord> record = DecodeUndo(file.data() + section->raw_pointer, section->raw_size);
    if (!record.ok()) return Fail(record.error());
    UndoRecord &r = *record;
    const std::uint64_t insert_end = std::uint64_t{r.insert_offset} + r.insert_length;
    if (insert_end > file.size() || r.insert_offset > section->raw_pointer ||
        section->raw_pointer + std::uint64_t{section->raw_size} > insert_end)
        return Fail("the morvalin-bind record is damaged (the inserted block is not where it says)");
    PieceFile original;
    original.head.assign(file.begin(), file.begin() + r.insert_offset);
    const std::uint8_t *after = file.data() + insert_end;
    const std::size_t after_size = file.size() - static_cast<std::size_t>(insert_end);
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
    for (const Patch &p : r.patches) {
        if (std::uint64_t{p.offset} + p.original.size() > r.insert_offset)
            return Fail("the morvalin-bind record is damaged (a patch lies past the inserted block)");
        std::memcpy(original.head.data() + p.offset, p.original.data(), p.original.size());
    }
    if (original.size() != r.original_size || FileHash(original.Spans()) != r.original_hash)
        return Fail("the file was changed after binding: the restored bytes do not match the original's record");
    return original;
}

Result<BindOutput> Bind(const std::vector<std::uint8_t> &file, const BindOptions &options) {
    if (options.dll.empty() || options.dll.size() > 255) return Fail("the DLL name must have 1 to 255 characters");
    // The loader looks the name up as a file name; --copy-dll writes it.
    for (const char c : options.dll)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return Fail("the DLL name must be a plain file name, without a folder");
    if (!IsBoundByTool(file)) {
        Result<BindOutput> out = BindOriginal(file, options);
        if (out.ok()) out->facts.changed = !out->file.Equals(file);
        return out;
    }
    // Bound before: start from the original, so that binding again gives what
    // binding the original once would.
    Result<PieceFile> restored = Restore(file);
    if (!restored.ok()) return Fail(restored.error());
    std::vector<std::uint8_t> original = restored->Flatten();
    Result<BindOutput> out = BindOriginal(original, options);
    if (!out.ok()) return out;
    out->file.kept.push_back(std::move(original));  // what its spans point into
    out->facts.started_from_original = true;
    out->facts.changed = !out->file.Equals(file);
    return out;
}

namespace {

struct Slot {
    std::uint32_t rva;
    bool by_ordinal;
    std::uint16_t ordinal;
    std::string name;
    std::string dll;
    bool operator==(const Slot &o) const {
        return rva == o.rva && by_ordinal == o.by_ordinal && ordinal == o.ordinal && name == o.name && dll == o.dll;
    }
};

}  // namespace

Result<bool> VerifyRebound(const std::vector<std::uint8_t> &original, const std::vector<std::uint8_t> &rebound,
                           Selection moved, const std::string &dll) {
    Result<PeImage> before_img = ReadPeImage(original.data(), original.size());
    Result<PeImage> after_img = ReadPeImage(rebound.data(), rebound.size());
    if (!before_img.ok() || !after_img.ok()) return Fail(after_img.ok() ? before_img.error() : after_img.error());
    Result<ImportTables> before = ReadImports(*before_img);
    Result<ImportTables> after = ReadImports(*after_img);
    if (!before.ok() || !after.ok()) return Fail(after.ok() ? before.error() : after.error());
    if (ToolSection(*after_img) == nullptr) return Fail("no record");
    if (after->bound_directory) return Fail("a bound import directory is left");
    std::vector<Slot> expected;
    for (const ImportDescriptor &d : before->descriptors)
        for (const ImportEntry &e : d.entries) {
            const bool rebind = Selected(d, e, moved);
            expected.push_back({e.slot_rva, e.by_ordinal, e.ordinal, e.name, rebind ? dll : d.dll});
        }
    std::vector<Slot> got;
    for (const ImportDescriptor &d : after->descriptors) {
        if (d.time_date_stamp != 0) return Fail("a descriptor is still bound");
        for (const ImportEntry &e : d.entries) {
            got.push_back({e.slot_rva, e.by_ordinal, e.ordinal, e.name, d.dll});
            if (LoadU32(rebound.data() + e.slot_offset) != e.lookup &&
                LoadU32(original.data() + e.slot_offset) != LoadU32(rebound.data() + e.slot_offset))
                return Fail("IAT slot " + Hex(e.slot_rva) + " changed");
        }
    }
    if (got != expected) return Fail("the imports differ from the plan");
    if (before->delayed.size() != after->delayed.size()) return Fail("the delay-loaded imports changed");
    return true;
}

}  // namespace mvbind
