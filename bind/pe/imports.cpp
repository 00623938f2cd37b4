#include "pe/imports.h"

namespace mvbind {

namespace {

std::string Ordinal(std::size_t i) { return std::to_string(i + 1); }

// The 32-bit value of a table at `rva`, which the caller has found mapped.
Result<std::uint32_t> Word(const PeImage &img, std::uint32_t rva, const std::string &what) {
    Result<pe::Le32> v = img.Read<pe::Le32>(rva, what);
    if (!v.ok()) return Fail(v.error());
    return std::uint32_t{*v};
}

// One thunk's value, by ordinal or by hint/name RVA (minus `base` for old
// delay-import tables that hold addresses).
Result<ImportEntry> DecodeThunk(const PeImage &img, std::uint32_t value, std::uint32_t base, const std::string &where) {
    ImportEntry e;
    e.lookup = value;
    if (value & pe::kOrdinalFlag) {
        e.by_ordinal = true;
        e.ordinal = static_cast<std::uint16_t>(value);
        return e;
    }
    if (value < base) return Fail(where + ": name address " + Hex(value) + " is below the image base");
    const std::uint32_t hint_rva = value - base;
    // The hint's two bytes, and at least the name's NUL.
    if (!FitsBelow4G(hint_rva, 3)) return Fail(where + ": name RVA " + Hex(hint_rva) + " overflows");
    Result<std::string> name = img.String(hint_rva + 2, kNameLimit, where + ": the name");
    if (!name.ok()) return Fail(name.error());
    if (name->empty()) return Fail(where + ": the name is empty");
    e.name = std::move(*name);
    return e;
}

// A table of thunks as the loader walks it: a descriptor's lookup table,
// whose IAT slots beside it the loader fills, or a delay-import name table.
struct ThunkTable {
    std::uint32_t rva = 0;
    std::uint32_t base = 0;            // see DecodeThunk
    std::optional<std::uint32_t> iat;  // a lookup table's IAT
    std::string named;                 // the descriptor, for messages
};

// The entries of `t` up to its zero terminator, each checked before it is
// read; with an IAT, each slot is checked before its name is read.
Result<std::vector<ImportEntry>> ReadThunks(const PeImage &img, const ThunkTable &t) {
    const std::string table = t.iat ? "lookup table" : "name table";
    std::vector<ImportEntry> entries;
    for (std::uint32_t i = 0;; ++i) {
        const std::uint64_t entry_rva = std::uint64_t{t.rva} + 4ull * i;
        const std::uint64_t slot_rva = std::uint64_t{t.iat.value_or(0)} + 4ull * i;
        if (t.iat && (!FitsBelow4G(entry_rva, 4) || !FitsBelow4G(slot_rva, 4)))
            return Fail(t.named + ": the " + table + " has no terminator");
        if (!FitsBelow4G(entry_rva, 4) || !img.Maps(static_cast<std::uint32_t>(entry_rva), 4))
            return Fail(t.named + ": the " + table + " has no terminator inside the file's data");
        const std::string entry = t.named + ", entry " + std::to_string(i + 1);
        Result<std::uint32_t> value = Word(img, static_cast<std::uint32_t>(entry_rva), entry);
        if (!value.ok()) return Fail(value.error());
        if (*value == 0) return entries;
        if (t.iat && !img.Maps(static_cast<std::uint32_t>(slot_rva), 4))
            return Fail(t.named + ": IAT slot " + std::to_string(i + 1) + " is outside the file's data");
        Result<ImportEntry> e = DecodeThunk(img, *value, t.base, entry);
        if (!e.ok()) return Fail(e.error());
        if (t.iat) {
            e->slot_rva = static_cast<std::uint32_t>(slot_rva);
            Result<std::uint32_t> offset = img.FileOffset(e->slot_rva, 4, entry);
            if (offset.ok()) e->slot_offset = *offset;
            Result<std::uint32_t> slot = Word(img, e->slot_rva, entry + ": the IAT slot");
            if (!slot.ok()) return Fail(slot.error());
            e->slot_value = *slot;
        }
        entries.push_back(std::move(*e));
    }
}

// The descriptor at `rva`; nothing when it is the list's terminator.
Result<std::optional<ImportDescriptor>> ReadDescriptor(const PeImage &img, std::uint32_t rva, std::size_t index) {
    const std::string where = "import descriptor " + Ordinal(index);
    if (!img.Maps(rva, sizeof(pe::ImportDescriptor))) {
        if (index == 0) return Fail("the import directory at RVA " + Hex(rva) + " is outside the file's data");
        return Fail("the import descriptor list has no terminator inside the file's data (" + where + " at RVA " +
                    Hex(rva) + ")");
    }
    Result<pe::ImportDescriptor> raw = img.Read<pe::ImportDescriptor>(rva, where);
    if (!raw.ok()) return Fail(raw.error());
    ImportDescriptor d;
    d.rva = rva;
    d.original_first_thunk = raw->original_first_thunk;
    d.time_date_stamp = raw->time_date_stamp;
    d.forwarder_chain = raw->forwarder_chain;
    d.name_rva = raw->name;
    d.first_thunk = raw->first_thunk;
    if (d.original_first_thunk == 0 && d.time_date_stamp == 0 && d.forwarder_chain == 0 && d.name_rva == 0 &&
        d.first_thunk == 0)
        return std::optional<ImportDescriptor>();
    if (d.name_rva == 0 || d.first_thunk == 0) return Fail(where + " has no DLL name or no IAT");
    Result<std::string> dll = img.String(d.name_rva, kNameLimit, where + ": the DLL name");
    if (!dll.ok()) return Fail(dll.error());
    d.dll = std::move(*dll);
    const std::string named = where + " (" + d.dll + ")";

    if (d.original_first_thunk == 0 && d.time_date_stamp != 0) {
        d.names_lost = true;
        return std::optional<ImportDescriptor>(std::move(d));
    }
    Result<std::vector<ImportEntry>> entries = ReadThunks(img, {d.lookup_table(), 0, d.first_thunk, named});
    if (!entries.ok()) return Fail(entries.error());
    d.entries = std::move(*entries);
    return std::optional<ImportDescriptor>(std::move(d));
}

Status ReadDelayed(const PeImage &img, ImportTables &tables) {
    const DirectoryEntry dir = img.Directory(pe::kDelayImportDirectory);
    if (dir.rva == 0) return Status();
    for (std::size_t n = 0;; ++n) {
        const std::uint64_t rva = std::uint64_t{dir.rva} + std::uint64_t{sizeof(pe::DelayImportDescriptor)} * n;
        if (!FitsIn32(rva) || !img.Maps(static_cast<std::uint32_t>(rva), sizeof(pe::DelayImportDescriptor)))
            return Fail("the delay-import descriptor list has no terminator inside the file's data");
        const std::string where = "delay-import descriptor " + Ordinal(n);
        Result<pe::DelayImportDescriptor> raw =
            img.Read<pe::DelayImportDescriptor>(static_cast<std::uint32_t>(rva), where);
        if (!raw.ok()) return Fail(raw.error());
        if (raw->dll_name == 0) break;
        // Attribute bit 0 says the fields are RVAs; old tables hold addresses.
        DelayImport d;
        d.rva = static_cast<std::uint32_t>(rva);
        d.base = (raw->attributes & 1) ? 0 : img.image_base();
        if (raw->dll_name < d.base || raw->import_name_table < d.base)
            return Fail(where + ": an address is below the image base");
        d.dll_name_rva = raw->dll_name - d.base;
        d.name_table_rva = raw->import_name_table - d.base;
        d.iat_rva = raw->import_address_table >= d.base ? raw->import_address_table - d.base : 0;
        d.module_handle_rva = raw->module_handle >= d.base ? raw->module_handle - d.base : 0;
        Result<std::string> dll = img.String(d.dll_name_rva, kNameLimit, where + ": the DLL name");
        if (!dll.ok()) return Fail(dll.error());
        d.dll = std::move(*dll);
        const std::string named = where + " (" + d.dll + ")";
        if (raw->import_name_table != 0) {
            Result<std::vector<ImportEntry>> entries = ReadThunks(img, {d.name_table_rva, d.base, std::nullopt, named});
            if (!entries.ok()) return Fail(entries.error());
            d.entries = std::move(*entries);
        }
        tables.delayed.push_back(std::move(d));
    }
    return Status();
}

}  // namespace

Result<ImportTables> ReadImports(const PeImage &img) {
    ImportTables tables;
    const DirectoryEntry dir = img.Directory(pe::kImportDirectory);
    if (dir.rva != 0) {
        for (std::size_t n = 0;; ++n) {
            const std::uint64_t rva = std::uint64_t{dir.rva} + std::uint64_t{sizeof(pe::ImportDescriptor)} * n;
            if (!FitsIn32(rva)) return Fail("the import descriptor list has no terminator");
            Result<std::optional<ImportDescriptor>> d = ReadDescriptor(img, static_cast<std::uint32_t>(rva), n);
            if (!d.ok()) return Fail(d.error());
            if (!*d) break;
            tables.descriptors.push_back(std::move(**d));
        }
    }
    tables.bound_directory = img.Directory(pe::kBoundImportDirectory).rva != 0;
    Status delayed = ReadDelayed(img, tables);
    if (!delayed.ok()) return Fail(delayed.error());
    return tables;
}

}  // namespace mvbind
