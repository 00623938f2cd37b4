#include "pe_image.h"

#include <algorithm>
#include <cstdio>

namespace mvbind {

std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

namespace {

// Zero has to be refused here, since AlignUp divides by the alignment.
bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The part of a section that the file holds and the loader maps: its raw
// data, cut at the virtual size (the rest of the raw data is padding).
std::uint32_t MappedRawSize(const Section &s) {
    if (s.virtual_size == 0) return s.raw_size;
    return std::min(s.raw_size, s.virtual_size);
}

}  // namespace

std::uint32_t PeImage::FileU32(std::uint32_t offset) const { return LoadU32(data + offset); }
std::uint16_t PeImage::FileU16(std::uint32_t offset) const { return LoadU16(data + offset); }

bool PeImage::Span(std::uint32_t rva, std::uint32_t &offset, std::uint32_t &available) const {
    if (rva < size_of_headers && rva < size) {
        offset = rva;
        available = static_cast<std::uint32_t>(std::min<std::uint64_t>(size_of_headers, size)) - rva;
        return true;
    }
    for (const Section &s : sections) {
        const std::uint32_t mapped = MappedRawSize(s);
        if (rva >= s.virtual_address && rva - s.virtual_address < mapped) {
            // ReadPeImage checked that the raw data lies inside the file.
            offset = s.raw_pointer + (rva - s.virtual_address);
            available = mapped - (rva - s.virtual_address);
            return true;
        }
    }
    return false;
}

bool PeImage::Offset(std::uint32_t rva, std::uint32_t length, std::uint32_t &offset) const {
    std::uint32_t available = 0;
    if (!Span(rva, offset, available) || available < length) {
        // A range that starts in the headers may still lie in a section that
        // overlaps them; look there too.
        for (const Section &s : sections) {
            const std::uint64_t mapped = MappedRawSize(s);
            if (rva >= s.virtual_address && std::uint64_t{rva} + length <= s.virtual_address + mapped) {
                offset = s.raw_pointer + (rva - s.virtual_address);
                return true;
            }
        }
        return false;
    }
    return true;
}

Result<std::uint32_t> PeImage::U32(std::uint32_t rva, const char *what) const {
    std::uint32_t offset = 0;
    if (!Offset(rva, 4, offset)) return Fail(std::string(what) + " at RVA " + Hex(rva) + " is outside the file's data");
    return FileU32(offset);
}

Result<std::uint16_t> PeImage::U16(std::uint32_t rva, const char *what) const {
    std::uint32_t offset = 0;
    if (!Offset(rva, 2, offset)) return Fail(std::string(what) + " at RVA " + Hex(rva) + " is outside the file's data");
    return FileU16(offset);
}

Result<std::string> PeImage::String(std::uint32_t rva, std::size_t limit, const char *what) const {
    std::uint32_t offset = 0;
    std::uint32_t available = 0;
    if (!Span(rva, offset, available))
        return Fail(std::string(what) + " at RVA " + Hex(rva) + " is outside the file's data");
    const std::size_t scan = std::min<std::size_t>(available, limit + 1);
    for (std::size_t i = 0; i < scan; ++i)
        if (data[offset + i] == 0) return std::string(reinterpret_cast<const char *>(data + offset), i);
    return Fail(std::string(what) + " at RVA " + Hex(rva) + " has no terminating NUL within its section");
}

Result<PeImage> ReadPeImage(const std::uint8_t *data, std::size_t size) {
    PeImage img;
    img.data = data;
    img.size = size;
    if (size > 0xFFFFFFFFu) return Fail("larger than 4 GiB, which no PE file can be");
    if (size < 64 || data[0] != 'M' || data[1] != 'Z') return Fail("not a PE file (no MZ header)");
    img.pe_offset = LoadU32(data + 0x3C);
    if (std::uint64_t{img.pe_offset} + 4 + layout::kFileHeaderSize > size)
        return Fail("e_lfanew (" + Hex(img.pe_offset) + ") points past the end of the file");
    const std::uint8_t *pe = data + img.pe_offset;
    if (pe[0] == 'N' && pe[1] == 'E')
        return Fail("16-bit Windows program (NE), not a PE file: it cannot load morvalin.dll");
    if (pe[0] == 'L' && (pe[1] == 'E' || pe[1] == 'X')) return Fail("OS/2 or VxD file (LE/LX), not a PE file");
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return Fail("not a PE file (no PE signature)");
    img.machine = LoadU16(pe + 4);
    const std::uint32_t section_count = LoadU16(pe + 6);
    img.pointer_to_symbol_table = LoadU32(pe + 12);
    img.optional_header_size = LoadU16(pe + 20);
    img.characteristics = LoadU16(pe + 22);
    img.optional_header_offset = img.pe_offset + 4 + layout::kFileHeaderSize;

    if (img.optional_header_size < 2 || std::uint64_t{img.optional_header_offset} + 2 > size)
        return Fail("the optional header is missing or past the end of the file");
    const std::uint16_t magic = LoadU16(data + img.optional_header_offset);
    if (magic == 0x20B) return Fail("64-bit program: it cannot load the 32-bit morvalin.dll");
    if (magic != 0x10B) return Fail("unknown optional header magic " + Hex(magic));
    if (img.optional_header_size < layout::kDirectories)
        return Fail("the optional header (" + std::to_string(img.optional_header_size) + " bytes) is too small");
    if (std::uint64_t{img.optional_header_offset} + img.optional_header_size > size)
        return Fail("the optional header runs past the end of the file");

    const std::uint8_t *opt = data + img.optional_header_offset;
    img.size_of_initialized_data = LoadU32(opt + layout::kSizeOfInitializedData);
    img.image_base = LoadU32(opt + 28);
    img.section_alignment = LoadU32(opt + 32);
    img.file_alignment = LoadU32(opt + 36);
    img.size_of_image = LoadU32(opt + layout::kSizeOfImage);
    img.size_of_headers = LoadU32(opt + layout::kSizeOfHeaders);
    img.checksum = LoadU32(opt + layout::kCheckSum);
    img.dll_characteristics = LoadU16(opt + layout::kDllCharacteristics);
    const std::uint32_t declared_directories = LoadU32(opt + 92);
    const std::uint32_t room = (img.optional_header_size - layout::kDirectories) / 8;
    if (declared_directories > room)
        return Fail(std::to_string(declared_directories) + " data directories do not fit in the optional header");
    img.directory_count = std::min<std::uint32_t>(declared_directories, 16);
    for (std::uint32_t i = 0; i < img.directory_count; ++i) {
        img.directories[i].rva = LoadU32(opt + layout::kDirectories + 8 * i);
        img.directories[i].size = LoadU32(opt + layout::kDirectories + 8 * i + 4);
    }

    if (!PowerOfTwo(img.file_alignment) || !PowerOfTwo(img.section_alignment) ||
        img.file_alignment > img.section_alignment || img.file_alignment > 0x10000)
        return Fail("file alignment " + Hex(img.file_alignment) + " and section alignment " +
                    Hex(img.section_alignment) + " are not powers of two with the first not larger");

    img.section_table_offset = img.optional_header_offset + img.optional_header_size;
    const std::uint64_t table_end = std::uint64_t{img.section_table_offset} + std::uint64_t{section_count} * 40;
    if (table_end > size)
        return Fail("the section table (" + std::to_string(section_count) + " sections) runs past the end of the file");
    if (img.size_of_headers > size)
        return Fail("SizeOfHeaders (" + Hex(img.size_of_headers) + ") is past the end of the file");
    if (table_end > img.size_of_headers)
        return Fail("the section table runs past SizeOfHeaders (" + Hex(img.size_of_headers) + ")");
    img.sections.reserve(section_count);
    for (std::uint32_t i = 0; i < section_count; ++i) {
        const std::uint8_t *h = data + img.section_table_offset + 40 * i;
        Section s;
        for (int c = 0; c < 8 && h[c] != 0; ++c) s.name.push_back(static_cast<char>(h[c]));
        s.virtual_size = LoadU32(h + 8);
        s.virtual_address = LoadU32(h + 12);
        s.raw_size = LoadU32(h + 16);
        s.raw_pointer = LoadU32(h + 20);
        s.characteristics = LoadU32(h + 36);
        const std::uint64_t raw_end = std::uint64_t{s.raw_pointer} + s.raw_size;
        if (s.raw_size != 0 && raw_end > size)
            return Fail("section " + std::to_string(i + 1) + " (" + s.name + ") has data past the end of the file");
        const std::uint64_t virtual_end = std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.raw_size);
        if (virtual_end > 0xFFFFFFFFu)
            return Fail("section " + std::to_string(i + 1) + " (" + s.name + ") ends past 4 GiB of address space");
        if (s.raw_size != 0) img.end_of_sections = std::max(img.end_of_sections, raw_end);
        img.sections.push_back(std::move(s));
    }
    img.end_of_sections = std::max<std::uint64_t>(img.end_of_sections, img.size_of_headers);
    return img;
}

}  // namespace mvbind
