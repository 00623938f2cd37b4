#include "pe/header_room.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace mvbind {

namespace {

const char *const kDirectoryNames[pe::kDirectoryCount] = {"export",
                                                          "import",
                                                          "resource",
                                                          "exception",
                                                          "certificate",
                                                          "base relocation",
                                                          "debug",
                                                          "architecture",
                                                          "global pointer",
                                                          "TLS",
                                                          "load configuration",
                                                          "bound import",
                                                          "IAT",
                                                          "delay-import",
                                                          "CLR",
                                                          "reserved"};

// What lies in the room, of all that is named to it: the first found.
class Claims {
   public:
    explicit Claims(Range room) : room_(room) {}
    // `what` says what lies at the range; it is asked only when the range
    // meets the room.
    template <class What>
    void Add(std::uint64_t offset, std::uint64_t length, What what) {
        if (!found_ && Range{offset, length}.Overlaps(room_)) found_ = what();
    }
    const std::optional<std::string> &found() const { return found_; }

   private:
    Range room_;
    std::optional<std::string> found_;
};

// An address of the image as an RVA, or 0 when it lies below the image.
std::uint32_t Rva(const PeImage &img, std::uint32_t va) { return va >= img.image_base() ? va - img.image_base() : 0; }

void ClaimImports(const PeImage &img, const ImportTables &t, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kImportDirectory);
    claims.Add(dir.rva, (t.descriptors.size() + 1) * sizeof(pe::ImportDescriptor),
               [] { return std::string("the import descriptors"); });
    for (std::size_t i = 0; i < t.descriptors.size(); ++i) {
        const ImportDescriptor &d = t.descriptors[i];
        const auto of = [&d, i](const std::string &part) {
            return part + " of import descriptor " + std::to_string(i + 1) + " (" + d.dll + ")";
        };
        const std::uint64_t words = 4 * (d.entries.size() + 1);
        claims.Add(d.name_rva, d.dll.size() + 1, [&] { return of("the DLL name"); });
        claims.Add(d.lookup_table(), words, [&] { return of("the lookup table"); });
        claims.Add(d.first_thunk, words, [&] { return of("the IAT"); });
        for (const ImportEntry &e : d.entries)
            if (!e.by_ordinal) claims.Add(e.lookup, 2 + e.name.size() + 1, [&] { return of("the name " + e.name); });
    }
    for (std::size_t i = 0; i < t.delayed.size(); ++i) {
        const DelayImport &d = t.delayed[i];
        const auto of = [&d, i](const std::string &part) {
            return part + " of delay-import descriptor " + std::to_string(i + 1) + " (" + d.dll + ")";
        };
        claims.Add(d.rva, sizeof(pe::DelayImportDescriptor), [&] { return of("the descriptor"); });
        claims.Add(d.dll_name_rva, d.dll.size() + 1, [&] { return of("the DLL name"); });
        claims.Add(d.name_table_rva, 4 * (d.entries.size() + 1), [&] { return of("the name table"); });
        claims.Add(d.iat_rva, 4 * d.entries.size(), [&] { return of("the IAT"); });
        claims.Add(d.module_handle_rva, 4, [&] { return of("the module handle"); });
        for (const ImportEntry &e : d.entries)
            if (!e.by_ordinal)
                claims.Add(e.lookup - d.base, 2 + e.name.size() + 1, [&] { return of("the name " + e.name); });
    }
}

// The words of a list that ends with a zero, the zero included, as far as
// the loader maps it.
Result<std::uint64_t> ListLength(const PeImage &img, std::uint32_t rva, const std::string &what) {
    std::uint64_t n = 0;
    for (std::uint64_t at = rva; FitsBelow4G(at, 4) && img.Maps(static_cast<std::uint32_t>(at), 4); at += 4) {
        ++n;
        Result<pe::Le32> v = img.Read<pe::Le32>(static_cast<std::uint32_t>(at), what);
        if (!v.ok()) return Fail(v.error());
        if (*v == 0) break;
    }
    return 4 * n;
}

Status ClaimTls(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kTlsDirectory);
    if (dir.rva == 0 || !img.Maps(dir.rva, sizeof(pe::TlsDirectory32))) return Status();
    Result<pe::TlsDirectory32> tls = img.Read<pe::TlsDirectory32>(dir.rva, "the TLS directory");
    if (!tls.ok()) return Fail(tls.error());
    const std::uint32_t start = tls->start_address_of_raw_data, end = tls->end_address_of_raw_data;
    if (end > start) claims.Add(Rva(img, start), end - start, [] { return std::string("the TLS data template"); });
    if (tls->address_of_index != 0)
        claims.Add(Rva(img, tls->address_of_index), 4, [] { return std::string("the TLS index"); });
    if (tls->address_of_callbacks != 0) {
        const std::uint32_t list = Rva(img, tls->address_of_callbacks);
        Result<std::uint64_t> length = ListLength(img, list, "the TLS callback list");
        if (!length.ok()) return Fail(length.error());
        claims.Add(list, std::max<std::uint64_t>(*length, 4), [] { return std::string("the TLS callback list"); });
    }
    return Status();
}

Status ClaimDebug(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kDebugDirectory);
    for (std::uint64_t i = 0; dir.rva != 0 && i < dir.size / sizeof(pe::DebugDirectory); ++i) {
        const std::uint64_t at = dir.rva + i * sizeof(pe::DebugDirectory);
        if (!FitsIn32(at) || !img.Maps(static_cast<std::uint32_t>(at), sizeof(pe::DebugDirectory))) break;
        Result<pe::DebugDirectory> e =
            img.Read<pe::DebugDirectory>(static_cast<std::uint32_t>(at), "the debug directory");
        if (!e.ok()) return Fail(e.error());
        auto what = [i] { return "the data of debug directory entry " + std::to_string(i + 1); };
        if (e->address_of_raw_data != 0) claims.Add(e->address_of_raw_data, e->size_of_data, what);
        if (e->pointer_to_raw_data != 0) claims.Add(e->pointer_to_raw_data, e->size_of_data, what);
    }
    return Status();
}

Status ClaimExports(const PeImage &img, Claims &claims, std::uint64_t first_address) {
    const DirectoryEntry dir = img.Directory(pe::kExportDirectory);
    if (dir.rva == 0 || !img.Maps(dir.rva, sizeof(pe::ExportDirectory))) return Status();
    Result<pe::ExportDirectory> ex = img.Read<pe::ExportDirectory>(dir.rva, "the export directory");
    if (!ex.ok()) return Fail(ex.error());
    const std::uint64_t functions = ex->number_of_functions, names = ex->number_of_names;
    claims.Add(ex->address_of_functions, 4 * functions, [] { return std::string("the export address table"); });
    claims.Add(ex->address_of_names, 4 * names, [] { return std::string("the export name table"); });
    claims.Add(ex->address_of_name_ordinals, 2 * names, [] { return std::string("the export ordinal table"); });
    if (ex->name != 0) {
        Result<std::string> name = img.String(ex->name, kNameLimit, "the export directory's DLL name");
        if (name.ok()) claims.Add(ex->name, name->size() + 1, [] { return std::string("the exported DLL name"); });
    }
    for (std::uint64_t i = 0; i < names; ++i) {
        const std::uint64_t at = ex->address_of_names + 4 * i;
        if (!FitsBelow4G(at, 4) || !img.Maps(static_cast<std::uint32_t>(at), 4)) break;
        Result<pe::Le32> rva = img.Read<pe::Le32>(static_cast<std::uint32_t>(at), "the export name table");
        if (!rva.ok()) return Fail(rva.error());
        Result<std::string> name = img.String(*rva, kNameLimit, "an export name");
        if (name.ok()) claims.Add(*rva, name->size() + 1, [i] { return "export name " + std::to_string(i + 1); });
    }
    // Code that an export points at inside the headers runs on to the
    // first section, for all that the file says.
    for (std::uint64_t i = 0; i < functions; ++i) {
        const std::uint64_t at = ex->address_of_functions + 4 * i;
        if (!FitsBelow4G(at, 4) || !img.Maps(static_cast<std::uint32_t>(at), 4)) break;
        Result<pe::Le32> rva = img.Read<pe::Le32>(static_cast<std::uint32_t>(at), "the export address table");
        if (!rva.ok()) return Fail(rva.error());
        if (*rva != 0 && *rva < first_address)
            claims.Add(*rva, first_address - *rva, [i] { return "exported function " + std::to_string(i + 1); });
    }
    return Status();
}

Status ClaimLoadConfig(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kLoadConfigDirectory);
    if (dir.rva == 0 || !img.Maps(dir.rva, sizeof(pe::LoadConfig32))) return Status();
    Result<pe::LoadConfig32> read = img.Read<pe::LoadConfig32>(dir.rva, "the load configuration");
    if (!read.ok()) return Fail(read.error());
    const pe::LoadConfig32 &lc = *read;
    // A field past the structure's own size is not one of its fields.
    const auto field = [&lc](std::size_t offset, const pe::Le32 &value) {
        return offset + 4 <= lc.size ? std::uint32_t{value} : 0u;
    };
    const std::uint32_t cookie = field(offsetof(pe::LoadConfig32, security_cookie), lc.security_cookie);
    const std::uint32_t handlers = field(offsetof(pe::LoadConfig32, se_handler_table), lc.se_handler_table);
    const std::uint32_t check =
        field(offsetof(pe::LoadConfig32, guard_cf_check_function_pointer), lc.guard_cf_check_function_pointer);
    const std::uint32_t dispatch =
        field(offsetof(pe::LoadConfig32, guard_cf_dispatch_function_pointer), lc.guard_cf_dispatch_function_pointer);
    const std::uint32_t functions =
        field(offsetof(pe::LoadConfig32, guard_cf_function_table), lc.guard_cf_function_table);
    const std::uint32_t flags = field(offsetof(pe::LoadConfig32, guard_flags), lc.guard_flags);
    if (cookie != 0) claims.Add(Rva(img, cookie), 4, [] { return std::string("the security cookie"); });
    if (handlers != 0)
        claims.Add(Rva(img, handlers), 4ull * lc.se_handler_count,
                   [] { return std::string("the safe exception handler table"); });
    if (check != 0) claims.Add(Rva(img, check), 4, [] { return std::string("the Control Flow Guard check pointer"); });
    if (dispatch != 0)
        claims.Add(Rva(img, dispatch), 4, [] { return std::string("the Control Flow Guard dispatch pointer"); });
    if (functions != 0)
        claims.Add(Rva(img, functions), std::uint64_t{4 + (flags >> 28)} * lc.guard_cf_function_count,
                   [] { return std::string("the Control Flow Guard function table"); });
    return Status();
}

}  // namespace

Result<HeaderRoom> FindHeaderRoom(const PeImage &img, const ImportTables &imports) {
    if (img.sections.size() >= 0xFFFF) return Fail("the file has the most sections a PE file can have");
    HeaderRoom room;
    room.at = img.section_table_end();
    room.size_of_headers = img.size_of_headers();
    const Range r{room.at, sizeof(pe::SectionHeader)};
    const std::string no_room = "no room for another section header at " + Hex(room.at) + ": ";
    std::uint64_t first_address = 0xFFFFFFFFu;
    std::uint64_t first_data = img.file.size();
    for (const Section &s : img.sections) {
        first_address = std::min<std::uint64_t>(first_address, s.virtual_address);
        if (s.raw_size != 0) first_data = std::min(first_data, s.FileData().offset);
    }

    // RVAs in the headers are file offsets too, so both kinds of range are
    // held against the same 40 bytes.
    Claims claims(r);
    for (const Section &s : img.sections)
        claims.Add(s.FileData().offset, s.FileData().length, [&s] { return "the file data of " + s.Label(); });
    for (std::size_t i = 0; i < img.directory_count; ++i) {
        if (i == pe::kBoundImportDirectory) continue;  // dropped by binding
        const DirectoryEntry d = img.Directory(i);
        if (d.rva == 0 || d.size == 0) continue;
        claims.Add(d.rva, d.size, [i] {
            return i == pe::kCertificateDirectory ? std::string("the certificate table")
                                                  : "the " + std::string(kDirectoryNames[i]) + " directory";
        });
    }
    ClaimImports(img, imports, claims);
    for (Status s : {ClaimTls(img, claims), ClaimDebug(img, claims), ClaimExports(img, claims, first_address),
                     ClaimLoadConfig(img, claims)})
        if (!s.ok()) return Fail(s.error());
    const std::uint32_t entry = img.optional.address_of_entry_point;
    if (entry != 0 && entry < first_address)
        claims.Add(entry, first_address - entry, [] { return std::string("the entry point's code"); });
    const std::uint32_t symbols = img.file_header.pointer_to_symbol_table;
    if (symbols != 0)
        claims.Add(symbols, std::uint64_t{sizeof(pe::CoffSymbol)} * img.file_header.number_of_symbols + 4,
                   [] { return std::string("the COFF symbol table"); });
    if (claims.found()) return Fail(no_room + *claims.found() + " lies there");

    // Bytes that nothing named above uses may still be the file's own: only
    // zeros, or what the dropped bound import directory held, are free.
    const DirectoryEntry bound = imports.bound_directory ? img.Directory(pe::kBoundImportDirectory) : DirectoryEntry{};
    const Range dropped{bound.rva, bound.size};
    for (std::uint64_t at = r.offset; at < r.end(); ++at) {
        const std::uint8_t *byte = img.file.At(at, 1);
        if (byte != nullptr && *byte != 0 && !Range{at, 1}.Overlaps(dropped))
            return Fail(no_room + "the bytes there are not zero, so the file may use them");
    }

    if (r.end() > img.size_of_headers()) {
        const std::uint64_t grown = AlignUp(r.end(), img.optional.file_alignment);
        if (grown > first_data || grown > first_address || grown > img.file.size())
            return Fail(no_room + "the headers end at " + Hex(img.size_of_headers()) +
                        " and the first section's data begins at " + Hex(first_data) +
                        ", so they cannot grow without moving sections");
        for (std::uint64_t at = img.size_of_headers(); at < grown; ++at)
            if (!Range{at, 1}.Overlaps(r) && *img.file.At(at, 1) != 0)
                return Fail(no_room + "the headers would grow over bytes at " + Hex(at) + " that are not zero");
        room.size_of_headers = static_cast<std::uint32_t>(grown);
    }
    return room;
}

}  // namespace mvbind
