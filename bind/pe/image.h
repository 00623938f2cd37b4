// A 32-bit PE file as the loader maps it. The headers map as they are. A
// section maps its file data from PointerToRawData rounded down to 512 up to
// PointerToRawData + SizeOfRawData rounded up to 512, but no further than its
// VirtualSize rounded up to the page (measured under Wine: the bytes past
// SizeOfRawData up to that boundary come from the file, also where the
// section table calls them overlay); from there to the end of its address
// range it reads as zeros. Windows may round by a FileAlignment above 512
// instead, so the tool reads each section with the larger of the two extents
// and keeps every byte that either maps. Below the page size the loader maps
// the file as it lies: each section's file offset is its address, and its
// file data runs to the end of its address range.
//
// A file that the loader would map otherwise than this model (sections out
// of order or over the headers, a section alignment below the page size with
// file offsets that are not the addresses) is refused when it is read, so
// that every later step sees the file as the system will. All other code
// reaches file data through PeImage or pe/bytes.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "pe/bytes.h"
#include "pe/format.h"

namespace mvbind {

struct Section {
    std::size_t number = 0;  // from 1, as messages count
    std::string name;
    pe::SectionHeader header{};
    std::uint32_t virtual_address = 0;
    std::uint32_t virtual_size = 0;  // the loader's: VirtualSize, or SizeOfRawData when that is 0
    std::uint32_t raw_size = 0;      // SizeOfRawData
    std::uint32_t raw_pointer = 0;   // PointerToRawData, as the file says
    std::uint32_t file_offset = 0;   // where the loader reads: PointerToRawData rounded down to 512
    std::uint32_t file_size = 0;     // how much of the address range comes from the file
    // Where the file data that a loader maps for the section ends, past the
    // end of the file too (the loader reads zeros there): no byte of another
    // section may be put before it.
    std::uint64_t mapped_end = 0;
    // Where the file bytes that are the section's end: those that a loader
    // maps and those that the section table declares, inside the file.
    std::uint64_t data_end = 0;
    std::uint32_t characteristics = 0;

    // "section 2 (.rdata)"
    std::string Label() const;
    // The file bytes that belong to the section, as a loader maps them or
    // as any reader that takes the section table's numbers as they stand.
    Range FileData() const { return {file_offset, data_end - file_offset}; }
};

struct DirectoryEntry {
    std::uint32_t rva = 0;  // a file offset for the certificate table
    std::uint32_t size = 0;
};

struct PeImage {
    ByteView file;

    std::uint32_t pe_offset = 0;  // e_lfanew: the "PE\0\0" signature
    std::uint32_t file_header_offset = 0;
    std::uint32_t optional_header_offset = 0;
    std::uint32_t directories_offset = 0;
    std::uint32_t section_table_offset = 0;
    pe::FileHeader file_header{};
    pe::OptionalHeader32 optional{};
    std::uint32_t directory_count = 0;  // NumberOfRvaAndSizes, at most 16
    std::vector<Section> sections;      // in address order
    std::uint64_t end_of_sections = 0;  // end of the sections' file data, or of the headers: the overlay follows
    bool small_alignment = false;       // section alignment below the page size

    std::uint32_t image_base() const { return optional.image_base; }
    std::uint32_t size_of_headers() const { return optional.size_of_headers; }
    // A data directory, all zero past NumberOfRvaAndSizes.
    DirectoryEntry Directory(std::size_t index) const;
    // The end of the section table: where another section header would go.
    std::uint32_t section_table_end() const {
        return section_table_offset + static_cast<std::uint32_t>(sizeof(pe::SectionHeader) * sections.size());
    }

    // The section whose address range holds `rva`, or null.
    const Section *SectionAt(std::uint32_t rva) const;
    // The sections whose file data meets the file bytes of `range`.
    std::vector<const Section *> SectionsOver(const Range &range) const;
    // Whether the loader maps all `length` bytes at `rva`, in the headers or
    // in one section's address range.
    bool Maps(std::uint32_t rva, std::uint64_t length) const;
    // The file offset of `length` bytes at `rva`, when all of them come from
    // the file (the headers, or one section's file data).
    Result<std::uint32_t> FileOffset(std::uint32_t rva, std::uint32_t length, const std::string &what) const;
    // A structure at `rva` as the loader maps it: zeros past a section's
    // file data. Counts against the work budget.
    template <class T>
    Result<T> Read(std::uint32_t rva, const std::string &what) const {
        T value;
        Status read = Copy(rva, &value, sizeof value, what);
        if (!read.ok()) return Fail(read.error());
        return value;
    }
    // The NUL-terminated string at `rva`, at most `limit` bytes before its
    // NUL, which may be the first zero past the file data.
    Result<std::string> String(std::uint32_t rva, std::size_t limit, const std::string &what) const;

    // How many more bytes the tables of the file may make the tool read:
    // a few times the file's size, so that tables which share or overlap
    // one another cannot make the work grow faster than the file.
    mutable std::uint64_t work_left = 0;
    Status Spend(std::uint64_t bytes, const std::string &what) const;

   private:
    Status Copy(std::uint32_t rva, void *out, std::size_t length, const std::string &what) const;
};

// Reads the headers of `size` bytes at `data`, which must outlive the image.
// A PE32+ file, or anything that is not a PE file the loader would map as
// the model says, gives a failure with the reason.
Result<PeImage> ReadPeImage(const std::uint8_t *data, std::size_t size);

inline constexpr std::uint64_t AlignUp(std::uint64_t v, std::uint64_t alignment) {
    return (v + alignment - 1) / alignment * alignment;
}

}  // namespace mvbind
