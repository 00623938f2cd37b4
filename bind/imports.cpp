#include "imports.h"

namespace mvbind {

namespace {

constexpr std::size_t kNameLimit = 4096;
constexpr std::uint32_t kDescriptorSize = 20;
constexpr std::uint32_t kDelayDescriptorSize = 32;
// Far above what any program imports; they only stop a hostile file from
// making a table that wraps around the address space take hours to read.
constexpr std::size_t kMaxDescriptors = 1 << 16;
constexpr std::uint32_t kMaxEntries = 1 << 16;

std::string Ordinal(std::size_t i) { return std::to_string(i + 1); }

// One lookup value, by ordinal or by hint/name RVA (minus `base` for old
// delay-import tables that hold addresses).
Result<ImportEntry> ReadEntry(const PeImage &img, std::uint32_t value, std::uint32_t base, const std::string &where) {
    ImportEntry e;
    e.lookup = value;
    if (value & 0x80000000u) {
        e.by_ordinal = true;
        e.ordinal = static_cast<std::uint16_t>(value);
        return e;
    }
    if (value < base) return Fail(where + ": name address " + Hex(value) + " is below the image base");
    const std::uint32_t hint_rva = value - base;
    if (hint_rva > 0xFFFFFFFDu) return Fail(where + ": name RVA " + Hex(hint_rva) + " overflows");
    Result<std::string> name = img.String(hint_rva + 2, kNameLimit, (where + ": the name").c_str());
    if (!name.ok()) return Fail(name.error());
    if (name->empty()) return Fail(where + ": the name is empty");
    e.name = std::move(*name);
    return e;
}

Result<bool> ReadDescriptor(const PeImage &img, std::uint32_t rva, std::size_t index, ImportDescriptor &d) {
    const std::string where = "import descriptor " + Ordinal(index);
    std::uint32_t offset = 0;
    if (!img.Offset(rva, kDescriptorSize, offset) && index == 0)
        return Fail("the import directory at RVA " + Hex(rva) + " is outside the file's data");
    if (!img.Offset(rva, kDescriptorSize, offset))
        return Fail("the import descriptor list has no terminator inside the file's data (" + where + " at RVA " +
                    Hex(rva) + ")");
    d.original_first_thunk = img.FileU32(offset);
    d.time_date_stamp = img.FileU32(offset + 4);
    d.forwarder_chain = img.FileU32(offset + 8);
    d.name_rva = img.FileU32(offset + 12);
    d.first_thunk = img.FileU32(offset + 16);
    if (d.original_first_thunk == 0 && d.time_date_stamp == 0 && d.forwarder_chain == 0 && d.name_rva == 0 &&
        d.first_thunk == 0)
        return false;
    if (d.name_rva == 0 || d.first_thunk == 0) return Fail(where + " has no DLL name or no IAT");
    Result<std::string> dll = img.String(d.name_rva, kNameLimit, (where + ": the DLL name").c_str());
    if (!dll.ok()) return Fail(dll.error());
    d.dll = std::move(*dll);
    const std::string named = where + " (" + d.dll + ")";

    if (d.original_first_thunk == 0 && d.time_date_stamp != 0) {
        d.names_lost = true;
        return true;
    }
    const std::uint32_t table = d.original_first_thunk != 0 ? d.original_first_thunk : d.first_thunk;
    for (std::uint32_t i = 0;; ++i) {
        if (i == kMaxEntries) return Fail(named + ": more than " + std::to_string(kMaxEntries) + " imports");
        const std::uint64_t entry_rva = std::uint64_t{table} + 4ull * i;
        const std::uint64_t slot_rva = std::uint64_t{d.first_thunk} + 4ull * i;
        if (entry_rva > 0xFFFFFFFBu || slot_rva > 0xFFFFFFFBu)
            return Fail(named + ": the lookup table has no terminator");
        std::uint32_t entry_offset = 0;
        if (!img.Offset(static_cast<std::uint32_t>(entry_rva), 4, entry_offset))
            return Fail(named + ": the lookup table has no terminator inside the file's data");
        const std::uint32_t value = img.FileU32(entry_offset);
        if (value == 0) break;
        std::uint32_t slot_offset = 0;
        if (!img.Offset(static_cast<std::uint32_t>(slot_rva), 4, slot_offset))
            return Fail(named + ": IAT slot " + std::to_string(i + 1) + " is outside the file's data");
        Result<ImportEntry> e = ReadEntry(img, value, 0, named + ", entry " + std::to_string(i + 1));
        if (!e.ok()) return Fail(e.error());
        e->slot_rva = static_cast<std::uint32_t>(slot_rva);
        e->slot_offset = slot_offset;
        d.entries.push_back(std::move(*e));
    }
    return true;
}

Result<bool> ReadDelayed(const PeImage &img, ImportTables &tables) {
    const DataDirectory dir = img.directories[kDelayImportDirectory];
    if (img.directory_count <= kDelayImportDirectory || dir.rva == 0) return true;
    for (std::size_t n = 0;; ++n) {
        if (n == kMaxDescriptors)
            return Fail("more than " + std::to_string(kMaxDescriptors) + " delay-import descriptors");
        const std::uint64_t rva = std::uint64_t{dir.rva} + std::uint64_t{kDelayDescriptorSize} * n;
        std::uint32_t offset = 0;
        if (rva > 0xFFFFFFFFu || !img.Offset(static_cast<std::uint32_t>(rva), kDelayDescriptorSize, offset))
            return Fail("the delay-import descriptor list has no terminator inside the file's data");
        const std::uint32_t attributes = img.FileU32(offset);
        const std::uint32_t name = img.FileU32(offset + 4);
        const std::uint32_t name_table = img.FileU32(offset + 16);
        if (name == 0) break;
        // Attribute bit 0 says the fields are RVAs; old tables hold addresses.
        const std::uint32_t base = (attributes & 1) ? 0 : img.image_base;
        const std::string where = "delay-import descriptor " + Ordinal(n);
        if (name < base || name_table < base) return Fail(where + ": an address is below the image base");
        DelayImport d;
        Result<std::string> dll = img.String(name - base, kNameLimit, (where + ": the DLL name").c_str());
        if (!dll.ok()) return Fail(dll.error());
        d.dll = std::move(*dll);
        for (std::uint32_t i = 0; name_table != 0; ++i) {
            if (i == kMaxEntries) return Fail(where + ": more than " + std::to_string(kMaxEntries) + " imports");
            const std::uint64_t entry_rva = std::uint64_t{name_table - base} + 4ull * i;
            std::uint32_t entry_offset = 0;
            if (entry_rva > 0xFFFFFFFBu || !img.Offset(static_cast<std::uint32_t>(entry_rva), 4, entry_offset))
                return Fail(where + " (" + d.dll + "): the name table has no terminator inside the file's data");
            const std::uint32_t value = img.FileU32(entry_offset);
            if (value == 0) break;
            Result<ImportEntry> e =
                ReadEntry(img, value, base, where + " (" + d.dll + "), entry " + std::to_string(i + 1));
            if (!e.ok()) return Fail(e.error());
            d.entries.push_back(std::move(*e));
        }
        tables.delayed.push_back(std::move(d));
    }
    return true;
}

}  // namespace

Result<ImportTables> ReadImports(const PeImage &img) {
    ImportTables tables;
    const DataDirectory dir = img.directories[kImportDirectory];
    if (img.directory_count > kImportDirectory && dir.rva != 0) {
        for (std::size_t n = 0;; ++n) {
            if (n == kMaxDescriptors)
                return Fail("more than " + std::to_string(kMaxDescriptors) + " import descriptors");
            const std::uint64_t rva = std::uint64_t{dir.rva} + std::uint64_t{kDescriptorSize} * n;
            if (rva > 0xFFFFFFFFu) return Fail("the import descriptor list has no terminator");
            ImportDescriptor d;
            Result<bool> more = ReadDescriptor(img, static_cast<std::uint32_t>(rva), n, d);
            if (!more.ok()) return Fail(more.error());
            if (!*more) break;
            tables.descriptors.push_back(std::move(d));
        }
    }
    tables.bound_directory =
        img.directory_count > kBoundImportDirectory && img.directories[kBoundImportDirectory].rva != 0;
    Result<bool> delayed = ReadDelayed(img, tables);
    if (!delayed.ok()) return Fail(delayed.error());
    return tables;
}

}  // namespace mvbind
