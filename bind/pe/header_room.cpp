#include "pe/header_room.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// An address of the image as an RVA; one that no table can reach when it
// lies below the image.
std::uint32_t Rva(const PeImage &img, std::uint32_t va) {
    return va >= img.image_base() ? va - img.image_base() : 0xFFFFFFFFu;
}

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

// The words of a list that ends with a zero, the zero not included, as far
// as the loader maps it.
Result<std::vector<std::uint32_t>> ReadList(const PeImage &img, std::uint32_t rva, const std::string &what) {
    std::vector<std::uint32_t> words;
    for (std::uint64_t at = rva; FitsBelow4G(at, 4) && img.Maps(static_cast<std::uint32_t>(at), 4); at += 4) {
        Result<pe::Le32> v = img.Read<pe::Le32>(static_cast<std::uint32_t>(at), what);
        if (!v.ok()) return Fail(v.error());
        if (*v == 0) break;
        words.push_back(*v);
    }
    return words;
}

// Each of `count` entries of type T at `rva`, `stride` bytes apart, as far
// as the loader maps them, handed to `use` with its index.
template <class T, class Use>
Status EachEntry(const PeImage &img, std::uint64_t rva, std::uint64_t count, std::uint64_t stride,
                 const std::string &what, Use use) {
    for (std::uint64_t i = 0; rva != 0 && i < count; ++i) {
        const std::uint64_t at = rva + i * stride;
        if (!FitsBelow4G(at, sizeof(T)) || !img.Maps(static_cast<std::uint32_t>(at), sizeof(T))) break;
        Result<T> entry = img.Read<T>(static_cast<std::uint32_t>(at), what);
        if (!entry.ok()) return Fail(entry.error());
        use(i, *entry);
    }
    return Status();
}

// Code that the loader or a table names in the headers runs on to the first
// section, for all that the file says; code elsewhere is no concern of the
// room's. (Code that a jump from elsewhere reaches is out of any reader's
// sight.)
class CodeClaims {
   public:
    CodeClaims(Claims &claims, std::uint64_t first_address) : claims_(claims), first_address_(first_address) {}
    template <class What>
    void Add(std::uint64_t rva, What what) {
        if (rva != 0 && rva < first_address_) claims_.Add(rva, first_address_ - rva, what);
    }

   private:
    Claims &claims_;
    std::uint64_t first_address_;
};

Status ClaimTls(const PeImage &img, Claims &claims, CodeClaims &code) {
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
        Result<std::vector<std::uint32_t>> callbacks = ReadList(img, list, "the TLS callback list");
        if (!callbacks.ok()) return Fail(callbacks.error());
        claims.Add(list, 4 * (callbacks->size() + 1), [] { return std::string("the TLS callback list"); });
        for (std::size_t i = 0; i < callbacks->size(); ++i)
            code.Add(Rva(img, (*callbacks)[i]), [i] { return "the code of TLS callback " + std::to_string(i + 1); });
    }
    return Status();
}

Status ClaimDebug(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kDebugDirectory);
    return EachEntry<pe::DebugDirectory>(
        img, dir.rva, dir.size / sizeof(pe::DebugDirectory), sizeof(pe::DebugDirectory), "the debug directory",
        [&claims](std::uint64_t i, const pe::DebugDirectory &e) {
            auto what = [i] { return "the data of debug directory entry " + std::to_string(i + 1); };
            if (e.address_of_raw_data != 0) claims.Add(e.address_of_raw_data, e.size_of_data, what);
            if (e.pointer_to_raw_data != 0) claims.Add(e.pointer_to_raw_data, e.size_of_data, what);
        });
}

Status ClaimExports(const PeImage &img, Claims &claims, CodeClaims &code) {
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
    Status read = EachEntry<pe::Le32>(
        img, ex->address_of_names, names, 4, "the export name table", [&](std::uint64_t i, std::uint32_t rva) {
            Result<std::string> name = img.String(rva, kNameLimit, "an export name");
            if (name.ok()) claims.Add(rva, name->size() + 1, [i] { return "export name " + std::to_string(i + 1); });
        });
    if (!read.ok()) return read;
    return EachEntry<pe::Le32>(img, ex->address_of_functions, functions, 4, "the export address table",
                               [&code](std::uint64_t i, std::uint32_t rva) {
                                   code.Add(rva, [i] { return "exported function " + std::to_string(i + 1); });
                               });
}

// The resource tree, each table once, to the data of each leaf.
Status ClaimResources(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kResourceDirectory);
    if (dir.rva == 0) return Status();
    const auto mapped = [&img](std::uint64_t rva, std::uint64_t length) {
        return FitsBelow4G(rva, length) && img.Maps(static_cast<std::uint32_t>(rva), length);
    };
    std::vector<std::uint32_t> tables{0};
    std::set<std::uint32_t> seen{0};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::uint64_t at = std::uint64_t{dir.rva} + tables[t];
        if (!mapped(at, sizeof(pe::ResourceDirectory))) continue;
        Result<pe::ResourceDirectory> table =
            img.Read<pe::ResourceDirectory>(static_cast<std::uint32_t>(at), "a resource table");
        if (!table.ok()) return Fail(table.error());
        const std::uint64_t count = std::uint64_t{table->named_entries} + table->id_entries;
        claims.Add(at, sizeof(pe::ResourceDirectory) + count * sizeof(pe::ResourceDirectoryEntry),
                   [] { return std::string("a resource table"); });
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry_at = at + sizeof(pe::ResourceDirectory) + i * sizeof(pe::ResourceDirectoryEntry);
            if (!mapped(entry_at, sizeof(pe::ResourceDirectoryEntry))) break;
            Result<pe::ResourceDirectoryEntry> entry =
                img.Read<pe::ResourceDirectoryEntry>(static_cast<std::uint32_t>(entry_at), "a resource entry");
            if (!entry.ok()) return Fail(entry.error());
            constexpr std::uint32_t kHigh = 0x80000000u;
            if ((entry->name & kHigh) != 0) {
                const std::uint64_t name = std::uint64_t{dir.rva} + (entry->name & ~kHigh);
                if (mapped(name, 2)) {
                    Result<pe::Le16> units = img.Read<pe::Le16>(static_cast<std::uint32_t>(name), "a resource name");
                    if (!units.ok()) return Fail(units.error());
                    claims.Add(name, 2 + 2 * std::uint64_t{*units}, [] { return std::string("a resource name"); });
                }
            }
            const std::uint32_t offset = entry->offset & ~kHigh;
            if ((entry->offset & kHigh) != 0) {
                if (seen.insert(offset).second) tables.push_back(offset);
                continue;
            }
            const std::uint64_t leaf = std::uint64_t{dir.rva} + offset;
            if (!mapped(leaf, sizeof(pe::ResourceDataEntry))) continue;
            Result<pe::ResourceDataEntry> data =
                img.Read<pe::ResourceDataEntry>(static_cast<std::uint32_t>(leaf), "a resource data entry");
            if (!data.ok()) return Fail(data.error());
            claims.Add(leaf, sizeof(pe::ResourceDataEntry),
                       [leaf] { return "the resource data entry at RVA " + Hex(leaf); });
            claims.Add(data->data_rva, data->size,
                       [leaf] { return "the data of the resource whose data entry is at RVA " + Hex(leaf); });
        }
    }
    return Status();
}

// The function table of the exception directory: each function's code and
// its unwind information (a 4-byte header and two bytes for each code).
Status ClaimExceptions(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kExceptionDirectory);
    Status failed;
    Status read = EachEntry<pe::RuntimeFunction>(
        img, dir.rva, dir.size / sizeof(pe::RuntimeFunction), sizeof(pe::RuntimeFunction), "the exception directory",
        [&](std::uint64_t i, const pe::RuntimeFunction &f) {
            const auto what = [i] { return "function " + std::to_string(i + 1) + " of the exception directory"; };
            if (f.end > f.begin) claims.Add(f.begin, f.end - f.begin, what);
            const std::uint32_t unwind = f.unwind_info;
            if (unwind == 0 || !img.Maps(unwind, 4) || !failed.ok()) return;
            Result<pe::Le32> header = img.Read<pe::Le32>(unwind, "unwind information");
            if (!header.ok()) {
                failed = Fail(header.error());
                return;
            }
            const std::uint64_t codes = (*header >> 16) & 0xFF;
            claims.Add(unwind, 4 + 2 * codes, [i] {
                return "the unwind information of function " + std::to_string(i + 1) + " of the exception directory";
            });
        });
    return read.ok() ? failed : read;
}

// The bytes that base relocations rewrite when the image moves.
Status ClaimRelocations(const PeImage &img, Claims &claims) {
    const DirectoryEntry dir = img.Directory(pe::kRelocationDirectory);
    const std::uint64_t end = std::uint64_t{dir.rva} + dir.size;
    for (std::uint64_t at = dir.rva; dir.rva != 0 && at + sizeof(pe::RelocationBlock) <= end;) {
        if (!FitsIn32(at) || !img.Maps(static_cast<std::uint32_t>(at), sizeof(pe::RelocationBlock))) break;
        Result<pe::RelocationBlock> block =
            img.Read<pe::RelocationBlock>(static_cast<std::uint32_t>(at), "a base relocation block");
        if (!block.ok()) return Fail(block.error());
        if (block->size < sizeof(pe::RelocationBlock)) break;
        const std::uint64_t entries = std::min<std::uint64_t>(block->size, end - at);
        for (std::uint64_t e = at + sizeof(pe::RelocationBlock); e + 2 <= at + entries; e += 2) {
            if (!FitsBelow4G(e, 2) || !img.Maps(static_cast<std::uint32_t>(e), 2)) break;
            Result<pe::Le16> entry = img.Read<pe::Le16>(static_cast<std::uint32_t>(e), "a base relocation");
            if (!entry.ok()) return Fail(entry.error());
            // IMAGE_REL_BASED_HIGH, LOW, HIGHLOW, HIGHADJ, DIR64.
            const unsigned type = *entry >> 12;
            const std::uint64_t width = type == 3 ? 4 : type == 10 ? 8 : type >= 1 && type <= 4 ? 2 : 0;
            const std::uint64_t target = std::uint64_t{block->page_rva} + (*entry & 0xFFF);
            if (width != 0)
                claims.Add(target, width, [target] {
                    return "the address at RVA " + Hex(target) + " that a base relocation rewrites";
                });
            if (type == 4) e += 2;  // HIGHADJ takes the next entry too
        }
        at += block->size;
    }
    return Status();
}

// What the load configuration points at: the lock prefixes that the loader
// may patch, the security cookie, the tables of safe exception handlers and
// of Control Flow Guard and what they name, the pointers that the loader
// fills, and the structures that begin with their size.
Status ClaimLoadConfig(const PeImage &img, Claims &claims, CodeClaims &code) {
    const DirectoryEntry dir = img.Directory(pe::kLoadConfigDirectory);
    if (dir.rva == 0 || !img.Maps(dir.rva, 4)) return Status();
    Result<pe::Le32> size = img.Read<pe::Le32>(dir.rva, "the load configuration");
    if (!size.ok()) return Fail(size.error());
    claims.Add(dir.rva, *size, [] { return std::string("the load configuration"); });
    // A field past the structure's own size is not one of its fields.
    Status failed;
    const auto field = [&](std::size_t offset) -> std::uint32_t {
        if (offset + 4 > *size || !FitsBelow4G(std::uint64_t{dir.rva} + offset, 4) ||
            !img.Maps(dir.rva + static_cast<std::uint32_t>(offset), 4) || !failed.ok())
            return 0;
        Result<pe::Le32> v = img.Read<pe::Le32>(dir.rva + static_cast<std::uint32_t>(offset), "the load configuration");
        if (!v.ok()) failed = Fail(v.error());
        return v.ok() ? std::uint32_t{*v} : 0;
    };
    const auto words = [&](std::uint32_t va, std::uint64_t count, std::uint64_t each, const char *what) {
        if (va != 0)
            claims.Add(Rva(img, va), std::max<std::uint64_t>(count * each, 1), [what] { return std::string(what); });
    };
    const auto list_at = [&](std::uint32_t va, const std::string &what) -> std::vector<std::uint32_t> {
        if (va == 0 || !failed.ok()) return {};
        Result<std::vector<std::uint32_t>> list = ReadList(img, Rva(img, va), what);
        if (!list.ok()) failed = Fail(list.error());
        return list.ok() ? *list : std::vector<std::uint32_t>{};
    };
    const std::uint32_t extra =
        field(offsetof(pe::LoadConfig32, guard_flags)) >> 28;  // bytes after each guard table entry

    const std::uint32_t lock_prefixes = field(offsetof(pe::LoadConfig32, lock_prefix_table));
    const std::vector<std::uint32_t> locks = list_at(lock_prefixes, "the lock prefix table");
    if (lock_prefixes != 0)
        claims.Add(Rva(img, lock_prefixes), 4 * (locks.size() + 1),
                   [] { return std::string("the lock prefix table"); });
    for (const std::uint32_t va : locks)
        claims.Add(Rva(img, va), 1, [] { return std::string("a LOCK prefix that the lock prefix table names"); });
    words(field(offsetof(pe::LoadConfig32, edit_list)), 1, 4, "the edit list");
    words(field(offsetof(pe::LoadConfig32, security_cookie)), 1, 4, "the security cookie");
    const std::uint32_t handlers = field(offsetof(pe::LoadConfig32, se_handler_table));
    const std::uint32_t handler_count = field(offsetof(pe::LoadConfig32, se_handler_count));
    words(handlers, handler_count, 4, "the safe exception handler table");
    Status read =
        EachEntry<pe::Le32>(img, handlers != 0 ? Rva(img, handlers) : 0, handler_count, 4,
                            "the safe exception handler table", [&code](std::uint64_t i, std::uint32_t rva) {
                                code.Add(rva, [i] { return "safe exception handler " + std::to_string(i + 1); });
                            });
    if (!read.ok()) return read;
    words(field(offsetof(pe::LoadConfig32, guard_cf_check_function_pointer)), 1, 4,
          "the Control Flow Guard check pointer");
    words(field(offsetof(pe::LoadConfig32, guard_cf_dispatch_function_pointer)), 1, 4,
          "the Control Flow Guard dispatch pointer");
    const std::uint32_t functions = field(offsetof(pe::LoadConfig32, guard_cf_function_table));
    const std::uint32_t function_count = field(offsetof(pe::LoadConfig32, guard_cf_function_count));
    words(functions, function_count, 4 + extra, "the Control Flow Guard function table");
    read = EachEntry<pe::Le32>(
        img, functions != 0 ? Rva(img, functions) : 0, function_count, 4 + extra,
        "the Control Flow Guard function table", [&code](std::uint64_t i, std::uint32_t rva) {
            code.Add(rva,
                     [i] { return "function " + std::to_string(i + 1) + " of the Control Flow Guard function table"; });
        });
    if (!read.ok()) return read;
    words(field(offsetof(pe::LoadConfig32, guard_address_taken_iat_entry_table)),
          field(offsetof(pe::LoadConfig32, guard_address_taken_iat_entry_count)), 4 + extra,
          "the Control Flow Guard table of address-taken IAT entries");
    words(field(offsetof(pe::LoadConfig32, guard_long_jump_target_table)),
          field(offsetof(pe::LoadConfig32, guard_long_jump_target_count)), 4 + extra,
          "the Control Flow Guard long jump target table");
    words(field(offsetof(pe::LoadConfig32, guard_eh_continuation_table)),
          field(offsetof(pe::LoadConfig32, guard_eh_continuation_count)), 4 + extra, "the EH continuation table");
    words(field(offsetof(pe::LoadConfig32, chpe_metadata_pointer)), 1, 4, "the CHPE metadata");
    code.Add(Rva(img, field(offsetof(pe::LoadConfig32, guard_rf_failure_routine))),
             [] { return std::string("the return flow failure routine"); });
    words(field(offsetof(pe::LoadConfig32, guard_rf_failure_routine_function_pointer)), 1, 4,
          "the return flow failure routine pointer");
    words(field(offsetof(pe::LoadConfig32, guard_rf_verify_stack_pointer_function_pointer)), 1, 4,
          "the return flow stack check pointer");
    words(field(offsetof(pe::LoadConfig32, guard_xfg_check_function_pointer)), 1, 4, "the XFG check pointer");
    words(field(offsetof(pe::LoadConfig32, guard_xfg_dispatch_function_pointer)), 1, 4, "the XFG dispatch pointer");
    words(field(offsetof(pe::LoadConfig32, guard_xfg_table_dispatch_function_pointer)), 1, 4,
          "the XFG table dispatch pointer");
    words(field(offsetof(pe::LoadConfig32, guard_memcpy_function_pointer)), 1, 4, "the guarded memcpy pointer");
    // The structures that say their own size: the dynamic value relocation
    // table (a version, then its size), the enclave configuration and the
    // volatile metadata (their size first).
    const auto sized = [&](std::uint32_t va, std::uint32_t size_at, std::uint64_t header, const char *what) {
        if (va == 0 || !failed.ok()) return;
        const std::uint64_t at = Rva(img, va) + std::uint64_t{size_at};
        std::uint64_t length = header;
        if (FitsBelow4G(at, 4) && img.Maps(static_cast<std::uint32_t>(at), 4)) {
            Result<pe::Le32> v = img.Read<pe::Le32>(static_cast<std::uint32_t>(at), what);
            if (!v.ok()) failed = Fail(v.error());
            if (v.ok()) length = std::max<std::uint64_t>(header, size_at == 0 ? *v : header + *v);
        }
        claims.Add(Rva(img, va), length, [what] { return std::string(what); });
    };
    sized(field(offsetof(pe::LoadConfig32, dynamic_value_reloc_table)), 4, 8, "the dynamic value relocation table");
    sized(field(offsetof(pe::LoadConfig32, enclave_configuration_pointer)), 0, 4, "the enclave configuration");
    sized(field(offsetof(pe::LoadConfig32, volatile_metadata_pointer)), 0, 4, "the volatile metadata");
    return failed;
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
        if (s.FileData().length != 0) first_data = std::min(first_data, s.FileData().offset);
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
    CodeClaims code(claims, first_address);
    for (Status s : {ClaimTls(img, claims, code), ClaimDebug(img, claims), ClaimExports(img, claims, code),
                     ClaimResources(img, claims), ClaimExceptions(img, claims), ClaimRelocations(img, claims),
                     ClaimLoadConfig(img, claims, code)})
        if (!s.ok()) return Fail(s.error());
    code.Add(img.optional.address_of_entry_point, [] { return std::string("the entry point's code"); });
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
