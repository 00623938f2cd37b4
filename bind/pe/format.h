// The structures of a 32-bit PE file as they lie on disk, declared once and
// used for reading and for writing: little-endian fields of the documented
// sizes, no padding, so that a structure is copied out of the file and back
// through the checked ranges of pe/bytes.h and nobody counts offsets by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace mvbind::pe {

// A little-endian unsigned field of N bytes, readable and writable on any host.
template <class T, std::size_t N>
struct LittleEndian {
    std::uint8_t bytes[N];

    constexpr operator T() const {  // NOLINT: a field reads as its value
        T v = 0;
        for (std::size_t i = N; i-- > 0;) v = static_cast<T>(v << 8 | bytes[i]);
        return v;
    }
    constexpr LittleEndian &operator=(T v) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    static constexpr LittleEndian Of(T v) {
        LittleEndian field{};
        field = v;
        return field;
    }
};
using Le16 = LittleEndian<std::uint16_t, 2>;
using Le32 = LittleEndian<std::uint32_t, 4>;

struct DosHeader {
    Le16 e_magic;  // "MZ"
    std::uint8_t stub_fields[58];
    Le32 e_lfanew;  // the file offset of the PE signature
};

struct FileHeader {
    Le16 machine;
    Le16 number_of_sections;
    Le32 time_date_stamp;
    Le32 pointer_to_symbol_table;
    Le32 number_of_symbols;
    Le16 size_of_optional_header;
    Le16 characteristics;
};

struct DataDirectory {
    Le32 virtual_address;  // a file offset for the certificate table
    Le32 size;
};

// The fixed part of the PE32 optional header; the data directories follow.
struct OptionalHeader32 {
    Le16 magic;
    std::uint8_t major_linker_version;
    std::uint8_t minor_linker_version;
    Le32 size_of_code;
    Le32 size_of_initialized_data;
    Le32 size_of_uninitialized_data;
    Le32 address_of_entry_point;
    Le32 base_of_code;
    Le32 base_of_data;
    Le32 image_base;
    Le32 section_alignment;
    Le32 file_alignment;
    Le16 major_operating_system_version;
    Le16 minor_operating_system_version;
    Le16 major_image_version;
    Le16 minor_image_version;
    Le16 major_subsystem_version;
    Le16 minor_subsystem_version;
    Le32 win32_version_value;
    Le32 size_of_image;
    Le32 size_of_headers;
    Le32 check_sum;
    Le16 subsystem;
    Le16 dll_characteristics;
    Le32 size_of_stack_reserve;
    Le32 size_of_stack_commit;
    Le32 size_of_heap_reserve;
    Le32 size_of_heap_commit;
    Le32 loader_flags;
    Le32 number_of_rva_and_sizes;
};

struct SectionHeader {
    std::uint8_t name[8];
    Le32 virtual_size;
    Le32 virtual_address;
    Le32 size_of_raw_data;
    Le32 pointer_to_raw_data;
    Le32 pointer_to_relocations;
    Le32 pointer_to_linenumbers;
    Le16 number_of_relocations;
    Le16 number_of_linenumbers;
    Le32 characteristics;
};

struct ImportDescriptor {
    Le32 original_first_thunk;  // the lookup table
    Le32 time_date_stamp;       // nonzero: bound
    Le32 forwarder_chain;
    Le32 name;
    Le32 first_thunk;  // the IAT
};

struct DelayImportDescriptor {
    Le32 attributes;  // bit 0: the fields are RVAs, else addresses
    Le32 dll_name;
    Le32 module_handle;
    Le32 import_address_table;
    Le32 import_name_table;
    Le32 bound_import_address_table;
    Le32 unload_information_table;
    Le32 time_date_stamp;
};

struct DebugDirectory {
    Le32 characteristics;
    Le32 time_date_stamp;
    Le16 major_version;
    Le16 minor_version;
    Le32 type;
    Le32 size_of_data;
    Le32 address_of_raw_data;
    Le32 pointer_to_raw_data;  // a file offset
};

// Addresses, not RVAs.
struct TlsDirectory32 {
    Le32 start_address_of_raw_data;
    Le32 end_address_of_raw_data;
    Le32 address_of_index;
    Le32 address_of_callbacks;
    Le32 size_of_zero_fill;
    Le32 characteristics;
};

struct ExportDirectory {
    Le32 characteristics;
    Le32 time_date_stamp;
    Le16 major_version;
    Le16 minor_version;
    Le32 name;
    Le32 base;
    Le32 number_of_functions;
    Le32 number_of_names;
    Le32 address_of_functions;
    Le32 address_of_names;
    Le32 address_of_name_ordinals;
};

// The 32-bit load configuration. A file's own may be shorter (its first
// field says how long), and only the fields it holds are its fields.
// Addresses, not RVAs, but for the offsets and the exception handler table's
// entries.
struct LoadConfig32 {
    Le32 size;
    std::uint8_t fields_to_lock_prefixes[28];
    Le32 lock_prefix_table;  // a zero-terminated list of the addresses of LOCK prefixes
    std::uint8_t fields_to_edit_list[20];
    Le32 edit_list;
    Le32 security_cookie;
    Le32 se_handler_table;  // RVAs of the safe exception handlers
    Le32 se_handler_count;
    Le32 guard_cf_check_function_pointer;
    Le32 guard_cf_dispatch_function_pointer;
    Le32 guard_cf_function_table;
    Le32 guard_cf_function_count;
    Le32 guard_flags;  // bits 28-31: extra bytes after each entry of the guard tables
    std::uint8_t code_integrity[12];
    Le32 guard_address_taken_iat_entry_table;
    Le32 guard_address_taken_iat_entry_count;
    Le32 guard_long_jump_target_table;
    Le32 guard_long_jump_target_count;
    Le32 dynamic_value_reloc_table;
    Le32 chpe_metadata_pointer;
    Le32 guard_rf_failure_routine;
    Le32 guard_rf_failure_routine_function_pointer;
    Le32 dynamic_value_reloc_table_offset;
    Le16 dynamic_value_reloc_table_section;
    Le16 reserved2;
    Le32 guard_rf_verify_stack_pointer_function_pointer;
    Le32 hot_patch_table_offset;
    Le32 reserved3;
    Le32 enclave_configuration_pointer;  // a structure that begins with its size
    Le32 volatile_metadata_pointer;      // a structure that begins with its size
    Le32 guard_eh_continuation_table;
    Le32 guard_eh_continuation_count;
    Le32 guard_xfg_check_function_pointer;
    Le32 guard_xfg_dispatch_function_pointer;
    Le32 guard_xfg_table_dispatch_function_pointer;
    Le32 cast_guard_os_determined_failure_mode;
    Le32 guard_memcpy_function_pointer;
};

// The resource directory: a tree of tables whose offsets count from the
// directory's start; an entry's high bit says that it leads to another table
// (or, for its name, to a string), and a leaf is a data entry whose data lies
// at an RVA.
struct ResourceDirectory {
    Le32 characteristics;
    Le32 time_date_stamp;
    Le16 major_version;
    Le16 minor_version;
    Le16 named_entries;
    Le16 id_entries;
};
struct ResourceDirectoryEntry {
    Le32 name;    // an ID, or with the high bit the offset of a counted UTF-16 string
    Le32 offset;  // with the high bit a table, else a data entry
};
struct ResourceDataEntry {
    Le32 data_rva;
    Le32 size;
    Le32 code_page;
    Le32 reserved;
};

// An entry of the exception directory's function table.
struct RuntimeFunction {
    Le32 begin;
    Le32 end;
    Le32 unwind_info;
};

// A block of base relocations: the page, its size with the header, then
// 16-bit entries (the type in the top 4 bits, the offset in the page below).
struct RelocationBlock {
    Le32 page_rva;
    Le32 size;
};

struct CoffSymbol {
    std::uint8_t bytes[18];
};

template <class T>
inline constexpr bool kOnDisk = std::is_trivially_copyable_v<T> &&std::is_standard_layout_v<T> && alignof(T) == 1;
static_assert(kOnDisk<DosHeader> && sizeof(DosHeader) == 64);
static_assert(kOnDisk<FileHeader> && sizeof(FileHeader) == 20);
static_assert(kOnDisk<DataDirectory> && sizeof(DataDirectory) == 8);
static_assert(kOnDisk<OptionalHeader32> && sizeof(OptionalHeader32) == 96);
static_assert(kOnDisk<SectionHeader> && sizeof(SectionHeader) == 40);
static_assert(kOnDisk<ImportDescriptor> && sizeof(ImportDescriptor) == 20);
static_assert(kOnDisk<DelayImportDescriptor> && sizeof(DelayImportDescriptor) == 32);
static_assert(kOnDisk<DebugDirectory> && sizeof(DebugDirectory) == 28);
static_assert(kOnDisk<TlsDirectory32> && sizeof(TlsDirectory32) == 24);
static_assert(kOnDisk<ExportDirectory> && sizeof(ExportDirectory) == 40);
static_assert(kOnDisk<LoadConfig32> && sizeof(LoadConfig32) == 192);
static_assert(kOnDisk<ResourceDirectory> && sizeof(ResourceDirectory) == 16);
static_assert(kOnDisk<ResourceDirectoryEntry> && sizeof(ResourceDirectoryEntry) == 8);
static_assert(kOnDisk<ResourceDataEntry> && sizeof(ResourceDataEntry) == 16);
static_assert(kOnDisk<RuntimeFunction> && sizeof(RuntimeFunction) == 12);
static_assert(kOnDisk<RelocationBlock> && sizeof(RelocationBlock) == 8);

inline constexpr std::uint16_t kDosMagic = 0x5A4D;         // "MZ"
inline constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
inline constexpr std::uint16_t kMachineI386 = 0x14C;
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
inline constexpr std::uint16_t kFileDll = 0x2000;
// In DllCharacteristics: Windows loads the file only with a valid signature.
inline constexpr std::uint16_t kDllForceIntegrity = 0x80;
inline constexpr std::uint32_t kOrdinalFlag = 0x80000000u;
inline constexpr std::uint32_t kSectionInitializedData = 0x00000040;
inline constexpr std::uint32_t kSectionRead = 0x40000000;
inline constexpr std::size_t kDirectoryCount = 16;
// The loader reads a section's file data from PointerToRawData rounded down
// to this, whatever the file alignment says.
inline constexpr std::uint32_t kRawDataUnit = 512;
// Below this section alignment the loader maps the file as it is, so each
// section's file offset must be its address.
inline constexpr std::uint32_t kPageSize = 0x1000;

enum Directory : std::size_t {
    kExportDirectory = 0,
    kImportDirectory = 1,
    kResourceDirectory = 2,
    kExceptionDirectory = 3,
    kCertificateDirectory = 4,
    kRelocationDirectory = 5,
    kDebugDirectory = 6,
    kTlsDirectory = 9,
    kLoadConfigDirectory = 10,
    kBoundImportDirectory = 11,
    kIatDirectory = 12,
    kDelayImportDirectory = 13,
    kClrDirectory = 14,
};

}  // namespace mvbind::pe
