#include "binding/writer.h"

#include <algorithm>
#include <cstring>

#include "binding/undo.h"
#include "pe/checksum.h"

namespace mvbind {

namespace {

// Initialised data, readable: the loader writes only the IAT, which stays
// where it was.
constexpr std::uint32_t kSectionCharacteristics = pe::kSectionRead | pe::kSectionInitializedData;

// Where the header fields that binding writes lie in the file.
struct Places {
    std::uint64_t number_of_sections, pointer_to_symbol_table;
    std::uint64_t size_of_initialized_data, size_of_image, size_of_headers, check_sum, dll_characteristics;
    std::uint64_t directories;

    explicit Places(const PeImage &img)
        : number_of_sections(img.file_header_offset + offsetof(pe::FileHeader, number_of_sections)),
          pointer_to_symbol_table(img.file_header_offset + offsetof(pe::FileHeader, pointer_to_symbol_table)),
          size_of_initialized_data(img.optional_header_offset +
                                   offsetof(pe::OptionalHeader32, size_of_initialized_data)),
          size_of_image(img.optional_header_offset + offsetof(pe::OptionalHeader32, size_of_image)),
          size_of_headers(img.optional_header_offset + offsetof(pe::OptionalHeader32, size_of_headers)),
          check_sum(img.optional_header_offset + offsetof(pe::OptionalHeader32, check_sum)),
          dll_characteristics(img.optional_header_offset + offsetof(pe::OptionalHeader32, dll_characteristics)),
          directories(img.directories_offset) {}
    std::uint64_t Directory(std::size_t index) const { return directories + sizeof(pe::DataDirectory) * index; }
};

// Step 1: the ranges of the original that binding patches.
struct Patches {
    Changes changes;
    bool symbols_move = false;
    std::vector<std::uint32_t> debug_pointers;  // PointerToRawData fields of debug data in the overlay
};

// The bytes that binding writes lie each in one place of the image: a header
// field in the headers alone, a byte of data in one section (or the headers)
// alone. Where two of them share the bytes, writing them for one would
// change the other too.
Status OnePlace(const PeImage &img, const Range &r, bool field, const std::string &what, const std::string &writing) {
    std::vector<std::string> by;
    if (!field && r.Overlaps({0, img.size_of_headers()})) by.push_back("the headers");
    for (const Section *s : img.SectionsOver(r)) by.push_back(s->Label());
    if (by.size() <= (field ? 0 : 1)) return Status();
    std::string names;
    for (std::size_t i = 0; i < by.size(); ++i) names += (i == 0 ? "" : i + 1 == by.size() ? " and " : ", ") + by[i];
    if (field)
        return Fail(what + " at " + Hex(r.offset) + " lies in the file data of " + names + ": " + writing +
                    " would change what the loader maps there");
    return Fail(what + " (file offset " + Hex(r.offset) + ") lies in the file data of " +
                (by.size() == 2 ? "both " : "") + names + ", which share those bytes: " + writing + " would change " +
                (by.size() == 2 ? "both" : "all of them"));
}

Result<Patches> PatchRanges(const PeImage &img, const ImportTables &imports, const Plan &plan) {
    Patches p;
    Changes &c = p.changes;
    const Places at(img);
    c.fields.push_back({at.number_of_sections, 2});
    const std::uint32_t symbols = img.file_header.pointer_to_symbol_table;
    p.symbols_move = symbols != 0 && symbols >= plan.insert_offset;
    if (p.symbols_move) c.fields.push_back({at.pointer_to_symbol_table, 4});
    c.fields.push_back({at.size_of_initialized_data, 4});
    c.fields.push_back({at.size_of_image, 4});
    c.fields.push_back({at.size_of_headers, 4});
    if (img.optional.check_sum != 0) c.fields.push_back({at.check_sum, 4});
    if (plan.clear_force_integrity) c.fields.push_back({at.dll_characteristics, 2});
    c.fields.push_back({at.Directory(pe::kImportDirectory), sizeof(pe::DataDirectory)});
    if (imports.bound_directory)
        c.fields.push_back({at.Directory(pe::kBoundImportDirectory), sizeof(pe::DataDirectory)});
    if (plan.certificate_size != 0)
        c.fields.push_back({at.Directory(pe::kCertificateDirectory), sizeof(pe::DataDirectory)});
    c.fields.push_back({plan.room.at, sizeof(pe::SectionHeader)});
    for (const Range &f : c.fields) {
        Status alone = OnePlace(img, f, true, "a header field that binding changes", "changing it");
        if (!alone.ok()) return Fail(alone.error());
    }

    for (std::size_t i = 0; i < imports.descriptors.size(); ++i) {
        if (!plan.descriptors[i].unbind) continue;
        const ImportDescriptor &d = imports.descriptors[i];
        for (std::size_t k = 0; k < d.entries.size(); ++k) {
            const Range slot{*d.entries[k].slot_offset, 4};
            Status alone = OnePlace(img, slot, false,
                                    "import descriptor " + std::to_string(i + 1) + " (" + d.dll +
                                        ") is bound, and its IAT slot " + std::to_string(k + 1),
                                    "resetting it to its name");
            if (!alone.ok()) return Fail(alone.error());
            c.data.push_back(slot);
        }
    }
    // Debug data kept after the sections moves with the overlay; its
    // directory entries say where it is by file offset.
    const DirectoryEntry debug = img.Directory(pe::kDebugDirectory);
    for (std::uint64_t i = 0; debug.rva != 0 && i < debug.size / sizeof(pe::DebugDirectory) && i < 1024; ++i) {
        const std::uint64_t entry = debug.rva + i * sizeof(pe::DebugDirectory);
        if (!FitsIn32(entry)) break;
        Result<std::uint32_t> offset =
            img.FileOffset(static_cast<std::uint32_t>(entry), sizeof(pe::DebugDirectory), "a debug directory entry");
        if (!offset.ok()) break;
        const std::uint32_t field = *offset + offsetof(pe::DebugDirectory, pointer_to_raw_data);
        const std::uint32_t pointer = *img.file.Get<pe::Le32>(field);
        if (pointer != 0 && pointer >= plan.insert_offset && pointer < img.file.size()) {
            Status alone = OnePlace(img, {field, 4}, false,
                                    "the file offset of debug directory entry " + std::to_string(i + 1) +
                                        "'s data, which moves with the overlay,",
                                    "changing it");
            if (!alone.ok()) return Fail(alone.error());
            p.debug_pointers.push_back(field);
            c.data.push_back({field, 4});
        }
    }
    c.insert_offset = plan.insert_offset;
    c.certificate = {plan.certificate_offset, plan.certificate_size};
    return p;
}

// Step 2: the new section's layout: record, descriptors, lookup tables,
// the DLL's name.
struct Layout {
    std::size_t descriptor_count = 0;
    std::uint64_t descriptors_at = 0, tables_at = 0, name_at = 0, content_size = 0;  // within the section
    std::uint64_t raw_pointer = 0, raw_size = 0, virtual_address = 0, size_of_image = 0;
    std::uint64_t insert_length = 0;
};

Result<Layout> LayOut(const PeImage &img, const ImportTables &imports, const Plan &plan, const BindOptions &options,
                      std::size_t record_size) {
    Layout l;
    std::size_t table_words = 0;
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i) {
        const DescriptorPlan &dp = plan.descriptors[i];
        if (!dp.affected) {
            ++l.descriptor_count;
            continue;
        }
        l.descriptor_count += dp.runs.size();
        for (const Run &r : dp.runs) table_words += r.count + 1;
    }
    l.descriptors_at = AlignUp(record_size, 4);
    l.tables_at = l.descriptors_at + (l.descriptor_count + 1) * sizeof(pe::ImportDescriptor);
    l.name_at = l.tables_at + table_words * 4;
    l.content_size = l.name_at + options.dll.size() + 1;

    const std::uint32_t file_alignment = img.optional.file_alignment;
    const std::uint32_t section_alignment = img.optional.section_alignment;
    l.raw_size = AlignUp(l.content_size, file_alignment);
    std::uint64_t image_end = AlignUp(plan.room.size_of_headers, section_alignment);
    for (const Section &s : img.sections)
        image_end =
            std::max<std::uint64_t>(image_end, std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.raw_size));
    // The new section's file data begins where no loader maps a byte of
    // another section, also past the end of the file, where those map zeros.
    std::uint64_t free_from = plan.insert_offset;
    for (const Section &s : img.sections) free_from = std::max(free_from, s.mapped_end);
    if (img.small_alignment) {
        // The loader maps such a file as it lies, so the section's file
        // offset is its address: zeros fill the file up to it.
        l.virtual_address = AlignUp(std::max(image_end, free_from), section_alignment);
        l.raw_pointer = l.virtual_address;
    } else {
        l.virtual_address = AlignUp(image_end, section_alignment);
        // On a boundary that the loader's rounding leaves where it is.
        l.raw_pointer = AlignUp(free_from, std::max(file_alignment, pe::kRawDataUnit));
    }
    l.size_of_image = AlignUp(l.virtual_address + l.content_size, section_alignment);
    l.insert_length = l.raw_pointer - plan.insert_offset + l.raw_size;
    const std::uint64_t out_size = img.file.size() + l.insert_length - plan.certificate_size;
    if (!FitsIn32(l.size_of_image) || !FitsIn32(out_size) || !FitsIn32(l.raw_pointer + l.raw_size))
        return Fail("the bound file would pass 4 GiB");
    return l;
}

// Step 3: the new section.
Status WriteSection(ByteWriter &w, const Layout &l, const ImportTables &imports, const Plan &plan,
                    const BindOptions &options, const std::vector<std::uint8_t> &record) {
    const std::uint64_t section = l.raw_pointer;
    const auto va = static_cast<std::uint32_t>(l.virtual_address);
    Status s = w.WriteBytes(section, record.data(), record.size());
    std::uint64_t descriptor = l.descriptors_at;
    std::uint64_t table = l.tables_at;
    const auto name_rva = static_cast<std::uint32_t>(va + l.name_at);
    for (std::size_t i = 0; s.ok() && i < imports.descriptors.size(); ++i) {
        const ImportDescriptor &d = imports.descriptors[i];
        const DescriptorPlan &dp = plan.descriptors[i];
        pe::ImportDescriptor out{};
        if (!dp.affected) {
            // Bound slots are reset to their names, so the descriptor is
            // unbound too.
            out.original_first_thunk = d.original_first_thunk;
            out.time_date_stamp = dp.unbind ? 0 : d.time_date_stamp;
            out.forwarder_chain = dp.unbind ? 0 : d.forwarder_chain;
            out.name = d.name_rva;
            out.first_thunk = d.first_thunk;
            s = w.Write(section + descriptor, out);
            descriptor += sizeof(pe::ImportDescriptor);
            continue;
        }
        for (const Run &r : dp.runs) {
            out.original_first_thunk = static_cast<std::uint32_t>(va + table);
            out.name = r.rebound ? name_rva : d.name_rva;
            out.first_thunk = d.entries[r.first].slot_rva;
            if (s.ok()) s = w.Write(section + descriptor, out);
            descriptor += sizeof(pe::ImportDescriptor);
            for (std::size_t k = 0; k < r.count && s.ok(); ++k, table += 4)
                s = w.Write(section + table, pe::Le32::Of(d.entries[r.first + k].lookup));
            table += 4;  // the terminator, already zero
        }
    }
    if (s.ok()) s = w.WriteBytes(section + l.name_at, options.dll.data(), options.dll.size());
    return s;
}

// Step 4: the overlay, after the new section, without the certificate table.
void AddOverlay(PieceFile &out, const ByteView &file, const Plan &plan) {
    const std::uint64_t cut = plan.certificate_size != 0 ? plan.certificate_offset : file.size();
    out.rest.push_back(
        {file.At(plan.insert_offset, cut - plan.insert_offset), static_cast<std::size_t>(cut - plan.insert_offset)});
    if (plan.certificate_size != 0) {
        const std::uint64_t after = plan.certificate_offset + plan.certificate_size;
        out.rest.push_back({file.At(after, file.size() - after), static_cast<std::size_t>(file.size() - after)});
    }
}

// Step 5: the headers, the reset slots and the moved file offsets.
Status WriteHeaders(ByteWriter &w, const PeImage &img, const ImportTables &imports, const Plan &plan, const Layout &l,
                    const Patches &p) {
    const Places at(img);
    // An offset at or after the insertion moves by the inserted block, and
    // back by the certificate table when it lay after that.
    const auto moved = [&](std::uint64_t offset) {
        std::uint64_t to = offset + l.insert_length;
        if (plan.certificate_size != 0 && offset >= plan.certificate_offset + plan.certificate_size)
            to -= plan.certificate_size;
        return pe::Le32::Of(static_cast<std::uint32_t>(to));
    };
    pe::SectionHeader header{};
    std::memcpy(header.name, kSectionName, sizeof kSectionName - 1);
    header.virtual_size = static_cast<std::uint32_t>(l.content_size);
    header.virtual_address = static_cast<std::uint32_t>(l.virtual_address);
    header.size_of_raw_data = static_cast<std::uint32_t>(l.raw_size);
    header.pointer_to_raw_data = static_cast<std::uint32_t>(l.raw_pointer);
    header.characteristics = kSectionCharacteristics;
    pe::DataDirectory import{};
    import.virtual_address = static_cast<std::uint32_t>(l.virtual_address + l.descriptors_at);
    import.size = static_cast<std::uint32_t>((l.descriptor_count + 1) * sizeof(pe::ImportDescriptor));

    std::vector<Status> writes = {
        w.Write(at.number_of_sections, pe::Le16::Of(static_cast<std::uint16_t>(img.sections.size() + 1))),
        w.Write(plan.room.at, header),
        w.Write(at.size_of_initialized_data,
                pe::Le32::Of(img.optional.size_of_initialized_data + static_cast<std::uint32_t>(l.raw_size))),
        w.Write(at.size_of_image, pe::Le32::Of(static_cast<std::uint32_t>(l.size_of_image))),
        w.Write(at.size_of_headers, pe::Le32::Of(plan.room.size_of_headers)),
        w.Write(at.Directory(pe::kImportDirectory), import),
    };
    if (imports.bound_directory)
        writes.push_back(w.Write(at.Directory(pe::kBoundImportDirectory), pe::DataDirectory{}));
    if (plan.certificate_size != 0)
        writes.push_back(w.Write(at.Directory(pe::kCertificateDirectory), pe::DataDirectory{}));
    if (plan.clear_force_integrity)
        writes.push_back(w.Write(
            at.dll_characteristics,
            pe::Le16::Of(static_cast<std::uint16_t>(img.optional.dll_characteristics & ~pe::kDllForceIntegrity))));
    if (p.symbols_move)
        writes.push_back(w.Write(at.pointer_to_symbol_table, moved(img.file_header.pointer_to_symbol_table)));
    for (const std::uint32_t field : p.debug_pointers)
        writes.push_back(w.Write(field, moved(*img.file.Get<pe::Le32>(field))));
    // Bound slots hold addresses the loader may trust; back to the names.
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i)
        if (plan.descriptors[i].unbind)
            for (const ImportEntry &e : imports.descriptors[i].entries)
                writes.push_back(w.Write(*e.slot_offset, pe::Le32::Of(e.lookup)));
    for (const Status &s : writes)
        if (!s.ok()) return s;
    return Status();
}

// Step 6: the facts for the report.
BindFacts Facts(const PeImage &img, const ImportTables &imports, const Plan &plan, const Layout &l) {
    BindFacts f;
    f.changed = true;
    f.moved = plan.moved;
    f.slots = plan.slots;
    f.descriptors = plan.new_descriptors;
    f.signature_removed = plan.certificate_size != 0;
    f.force_integrity_cleared = plan.clear_force_integrity;
    f.bound_directory_dropped = imports.bound_directory;
    for (std::size_t i = 0; i < imports.descriptors.size(); ++i)
        if (plan.descriptors[i].unbind) f.slots_reset += imports.descriptors[i].entries.size();
    f.checksum_recomputed = img.optional.check_sum != 0;
    f.headers_grown = plan.room.size_of_headers != img.size_of_headers();
    f.overlay = img.file.size() - img.end_of_sections - plan.certificate_size;
    f.overlay_moved_by = f.overlay != 0 ? l.insert_length : 0;
    return f;
}

}  // namespace

Result<BindOutput> WriteBinding(const std::vector<std::uint8_t> &file, const PeImage &img, const ImportTables &imports,
                                const Plan &plan, const BindOptions &options) {
    Result<Patches> patched_ranges = PatchRanges(img, imports, plan);
    if (!patched_ranges.ok()) return Fail(patched_ranges.error());
    Patches &patches = *patched_ranges;
    std::vector<Range> patched = patches.changes.fields;
    patched.insert(patched.end(), patches.changes.data.begin(), patches.changes.data.end());
    patched = Merged(std::move(patched));

    UndoRecord record;
    record.original_size = file.size();
    record.original_hash = FileHash({{file.data(), file.size()}});
    record.selection = plan.moved;
    record.dll = options.dll;
    record.certificate_offset = static_cast<std::uint32_t>(plan.certificate_offset);
    const ByteView input(file.data(), file.size());
    const std::uint8_t *cert = input.At(plan.certificate_offset, plan.certificate_size);
    record.certificate.assign(cert, cert + plan.certificate_size);
    for (const Range &r : patched) {
        const std::uint8_t *bytes = input.At(r.offset, r.length);
        if (bytes == nullptr || r.end() > plan.insert_offset)
            return Fail("internal error, nothing written: a range to patch lies past the headers and sections");
        record.patches.push_back({static_cast<std::uint32_t>(r.offset), {bytes, bytes + r.length}});
    }
    Result<Layout> laid = LayOut(img, imports, plan, options, EncodeUndo(record).size());
    if (!laid.ok()) return Fail(laid.error());
    const Layout &l = *laid;
    record.insert_offset = static_cast<std::uint32_t>(plan.insert_offset);
    record.insert_length = static_cast<std::uint32_t>(l.insert_length);
    const std::vector<std::uint8_t> encoded = EncodeUndo(record);

    BindOutput out;
    Changes &changes = out.changes;
    changes = patches.changes;
    changes.insert_length = l.insert_length;
    changes.section = {l.raw_pointer, l.raw_size};
    changes.section_address = static_cast<std::uint32_t>(l.virtual_address);

    std::vector<std::uint8_t> &bytes = out.file.head;
    bytes.reserve(static_cast<std::size_t>(l.raw_pointer + l.raw_size));
    bytes.insert(bytes.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(plan.insert_offset));
    bytes.resize(static_cast<std::size_t>(l.raw_pointer + l.raw_size), 0);
    std::vector<Range> allowed = patched;
    allowed.push_back(changes.section);
    ByteWriter w(bytes, allowed);
    Status written = WriteSection(w, l, imports, plan, options, encoded);
    if (written.ok()) written = WriteHeaders(w, img, imports, plan, l, patches);
    if (!written.ok()) return Fail(written.error());
    AddOverlay(out.file, input, plan);

    // The record's hash of the file as written, the record's own hash over
    // it, then the checksum over both.
    const Places at(img);
    if (img.optional.check_sum != 0) written = w.Write(at.check_sum, pe::Le32::Of(0));
    const auto put_hash = [&](std::uint64_t where, std::uint64_t hash) {
        std::uint8_t hash_bytes[8];
        for (int i = 0; i < 8; ++i) hash_bytes[i] = static_cast<std::uint8_t>(hash >> (8 * i));
        if (written.ok()) written = w.WriteBytes(l.raw_pointer + where, hash_bytes, sizeof hash_bytes);
    };
    put_hash(kBoundHashOffset,
             BoundFileHash(out.file.Spans(), l.raw_pointer, HashFieldsSize(record.version), at.check_sum));
    put_hash(kRecordHashOffset, RecordHash(bytes.data() + l.raw_pointer, encoded.size()));
    if (written.ok() && img.optional.check_sum != 0)
        written =
            w.Write(at.check_sum, pe::Le32::Of(PeChecksum(out.file.Spans(), static_cast<std::size_t>(at.check_sum))));
    if (!written.ok()) return Fail(written.error());

    out.facts = Facts(img, imports, plan, l);
    return out;
}

}  // namespace mvbind
