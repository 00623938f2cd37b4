// A 32-bit PE file as read from its bytes: the headers, the section table and
// the data directories, each field checked against the file before use. All
// other code reaches file data through PeImage, which never reads outside the
// buffer whatever the file says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace mvbind {

struct Section {
    std::string name;
    std::uint32_t virtual_size = 0;
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_pointer = 0;
    std::uint32_t characteristics = 0;
};

struct DataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

enum DirectoryIndex : std::size_t {
    kImportDirectory = 1,
    kCertificateDirectory = 4,
    kDebugDirectory = 6,
    kBoundImportDirectory = 11,
    kIatDirectory = 12,
    kDelayImportDirectory = 13,
    kClrDirectory = 14,
};

// IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY: Windows loads the file only
// with a valid signature.
inline constexpr std::uint16_t kForceIntegrity = 0x80;

// Field offsets within the headers, for the writer.
namespace layout {
inline constexpr std::uint32_t kFileHeaderSize = 20;
inline constexpr std::uint32_t kSectionHeaderSize = 40;
inline constexpr std::uint32_t kNumberOfSections = 4 + 2;  // from the PE signature
inline constexpr std::uint32_t kPointerToSymbolTable = 4 + 8;
inline constexpr std::uint32_t kSizeOfInitializedData = 8;  // from the optional header
inline constexpr std::uint32_t kSizeOfImage = 56;
inline constexpr std::uint32_t kSizeOfHeaders = 60;
inline constexpr std::uint32_t kCheckSum = 64;
inline constexpr std::uint32_t kDllCharacteristics = 70;
inline constexpr std::uint32_t kDirectories = 96;
}  // namespace layout

struct PeImage {
    const std::uint8_t *data = nullptr;  // the file, owned by the caller
    std::size_t size = 0;

    std::uint32_t pe_offset = 0;  // e_lfanew: the "PE\0\0" signature
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint32_t pointer_to_symbol_table = 0;
    std::uint32_t optional_header_offset = 0;
    std::uint32_t optional_header_size = 0;
    std::uint32_t image_base = 0;
    std::uint32_t section_alignment = 0;
    std::uint32_t file_alignment = 0;
    std::uint32_t size_of_image = 0;
    std::uint32_t size_of_headers = 0;
    std::uint32_t size_of_initialized_data = 0;
    std::uint32_t checksum = 0;
    std::uint16_t dll_characteristics = 0;
    std::uint32_t directory_count = 0;  // NumberOfRvaAndSizes, at most 16
    std::array<DataDirectory, 16> directories{};
    std::uint32_t section_table_offset = 0;
    std::vector<Section> sections;
    std::uint64_t end_of_sections = 0;  // end of the last section's raw data

    // The file offset of `length` bytes at `rva`, when all of them lie in the
    // file data of one section or of the headers; false otherwise.
    bool Offset(std::uint32_t rva, std::uint32_t length, std::uint32_t &offset) const;
    // The file offset of `rva` and how many bytes from there on lie in the
    // same section's file data (or the headers').
    bool Span(std::uint32_t rva, std::uint32_t &offset, std::uint32_t &available) const;
    // The 32-bit value at `rva`; what names the value in an error.
    Result<std::uint32_t> U32(std::uint32_t rva, const char *what) const;
    Result<std::uint16_t> U16(std::uint32_t rva, const char *what) const;
    // The NUL-terminated string at `rva`, at most `limit` bytes before its NUL.
    Result<std::string> String(std::uint32_t rva, std::size_t limit, const char *what) const;

    std::uint32_t FileU32(std::uint32_t offset) const;  // offset already checked
    std::uint16_t FileU16(std::uint32_t offset) const;
};

// Reads the headers of `data`. A PE32+ file, or anything that is not a PE
// file, gives a failure with the reason.
Result<PeImage> ReadPeImage(const std::uint8_t *data, std::size_t size);

inline std::uint32_t LoadU32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t LoadU16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline void StoreU32(std::uint8_t *p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreU16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace mvbind
