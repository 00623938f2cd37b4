#include "pe/image.h"

#include <algorithm>
#include <cstring>

namespace mvbind {

namespace {

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Work allowed per byte of the file: a file whose tables are all distinct
// reads each of its bytes about once.
constexpr std::uint64_t kWorkPerByte = 4;

// Where the loader takes the section's bytes from the file.
void MapFileData(const PeImage &img, Section &s) {
    const std::uint64_t declared_end = std::uint64_t{s.raw_pointer} + s.raw_size;
    const std::uint64_t range = s.virtual_size;  // VirtualSize, or SizeOfRawData when that is 0
    if (img.small_alignment) {
        // The file as it lies, to the end of the address range.
        s.file_offset = s.virtual_address;
        s.mapped_end = s.file_offset + AlignUp(range, img.optional.section_alignment);
    } else if (s.raw_size != 0) {
        s.file_offset = s.raw_pointer & ~(pe::kRawDataUnit - 1);
        // Wine's extent; and Windows', where a file alignment above 512 may
        // round it further.
        s.mapped_end = std::min(AlignUp(declared_end, pe::kRawDataUnit), s.file_offset + AlignUp(range, pe::kPageSize));
        const std::uint32_t file_alignment = img.optional.file_alignment;
        if (file_alignment > pe::kRawDataUnit)
            s.mapped_end =
                std::max(s.mapped_end, std::min(AlignUp(declared_end, file_alignment),
                                                s.file_offset + AlignUp(range, img.optional.section_alignment)));
    } else {
        return;  // nothing from the file
    }
    // The mapped bytes that the file holds; none where the section lies
    // past its end.
    const std::uint64_t in_file =
        std::max<std::uint64_t>(std::min<std::uint64_t>(s.mapped_end, img.file.size()), s.file_offset);
    s.data_end = std::max(in_file, s.raw_size != 0 ? declared_end : in_file);
    s.file_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(in_file - s.file_offset, s.virtual_size));
}

Status ReadSections(PeImage &img, std::uint32_t count) {
    const std::uint32_t alignment = img.optional.section_alignment;
    const std::string small = "the section alignment " + Hex(alignment) +
                              " is below the page size, where the loader needs each section's file offset to be its "
                              "address, and ";
    std::uint64_t next = AlignUp(img.size_of_headers(), alignment);  // the first address free for a section
    img.sections.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Result<pe::SectionHeader> h = img.file.Read<pe::SectionHeader>(
            img.section_table_offset + std::uint64_t{sizeof(pe::SectionHeader)} * i, "the section table");
        if (!h.ok()) return Fail(h.error());
        Section s;
        s.number = i + 1;
        s.header = *h;
        for (int c = 0; c < 8 && h->name[c] != 0; ++c) s.name.push_back(static_cast<char>(h->name[c]));
        s.virtual_address = h->virtual_address;
        s.raw_size = h->size_of_raw_data;
        s.raw_pointer = h->pointer_to_raw_data;
        s.virtual_size = h->virtual_size != 0 ? std::uint32_t{h->virtual_size} : s.raw_size;
        s.characteristics = h->characteristics;
        if (s.raw_size != 0 && !img.file.Has(s.raw_pointer, s.raw_size))
            return Fail(s.Label() + " has data past the end of the file");
        if (!FitsIn32(std::uint64_t{s.virtual_address} + std::max(s.virtual_size, s.raw_size)))
            return Fail(s.Label() + " ends past 4 GiB of address space");
        if (s.virtual_address < next) {
            if (i == 0)
                return Fail(s.Label() + " begins at RVA " + Hex(s.virtual_address) +
                            ", inside the headers' address range (up to " + Hex(next) +
                            "): the loader does not map such a file");
            return Fail(s.Label() + " begins at RVA " + Hex(s.virtual_address) +
                        ", before the section ahead of it ends (" + Hex(next) +
                        "): the loader does not map sections out of order or overlapping");
        }
        next = AlignUp(std::uint64_t{s.virtual_address} + s.virtual_size, alignment);
        if (img.small_alignment && s.raw_pointer != s.virtual_address)
            return Fail(small + s.Label() + " has file offset " + Hex(s.raw_pointer) + " at address " +
                        Hex(s.virtual_address));
        MapFileData(img, s);
        if (s.FileData().length != 0) img.end_of_sections = std::max(img.end_of_sections, s.data_end);
        img.sections.push_back(std::move(s));
    }
    return Status();
}

}  // namespace

std::string Section::Label() const { return "section " + std::to_string(number) + " (" + name + ")"; }

DirectoryEntry PeImage::Directory(std::size_t index) const {
    if (index >= directory_count) return {};
    Result<pe::DataDirectory> d =
        file.Read<pe::DataDirectory>(directories_offset + sizeof(pe::DataDirectory) * index, "a data directory");
    return d.ok() ? DirectoryEntry{d->virtual_address, d->size} : DirectoryEntry{};
}

std::vector<const Section *> PeImage::SectionsOver(const Range &range) const {
    std::vector<const Section *> over;
    for (const Section &s : sections)
        if (range.Overlaps(s.FileData())) over.push_back(&s);
    return over;
}

const Section *PeImage::SectionAt(std::uint32_t rva) const {
    auto after = std::upper_bound(sections.begin(), sections.end(), rva,
                                  [](std::uint32_t v, const Section &s) { return v < s.virtual_address; });
    if (after == sections.begin()) return nullptr;
    const Section &s = *(after - 1);
    return rva - s.virtual_address < s.virtual_size ? &s : nullptr;
}

bool PeImage::Maps(std::uint32_t rva, std::uint64_t length) const {
    const std::uint64_t end = std::uint64_t{rva} + length;
    if (end <= size_of_headers()) return true;
    const Section *s = SectionAt(rva);
    return s != nullptr && end <= std::uint64_t{s->virtual_address} + s->virtual_size;
}

Result<std::uint32_t> PeImage::FileOffset(std::uint32_t rva, std::uint32_t length, const std::string &what) const {
    if (std::uint64_t{rva} + length <= size_of_headers()) return rva;
    const Section *s = SectionAt(rva);
    if (s != nullptr && std::uint64_t{rva - s->virtual_address} + length <= s->file_size)
        return s->file_offset + (rva - s->virtual_address);
    return Fail(what + " at RVA " + Hex(rva) + " is outside the file's data");
}

Status PeImage::Spend(std::uint64_t bytes, const std::string &what) const {
    if (bytes > work_left)
        return Fail(what + ": reading the file's tables takes more than " + std::to_string(kWorkPerByte) +
                    " times its size (" + std::to_string(file.size()) + " bytes): they share or overlap one another");
    work_left -= bytes;
    return Status();
}

Status PeImage::Copy(std::uint32_t rva, void *out, std::size_t length, const std::string &what) const {
    Status spent = Spend(length, what);
    if (!spent.ok()) return spent;
    auto *bytes = static_cast<std::uint8_t *>(out);
    const std::uint64_t end = std::uint64_t{rva} + length;
    if (end <= size_of_headers()) {
        std::memcpy(bytes, file.At(rva, length), length);  // ReadPeImage checked SizeOfHeaders
        return Status();
    }
    if (!Maps(rva, length)) return Fail(what + " at RVA " + Hex(rva) + " is outside the file's data");
    const Section *s = SectionAt(rva);
    const std::uint32_t within = rva - s->virtual_address;
    const std::size_t from_file = within < s->file_size ? std::min<std::size_t>(length, s->file_size - within) : 0;
    if (from_file != 0) std::memcpy(bytes, file.At(s->file_offset + within, from_file), from_file);
    std::memset(bytes + from_file, 0, length - from_file);
    return Status();
}

Result<std::string> PeImage::String(std::uint32_t rva, std::size_t limit, const std::string &what) const {
    std::uint64_t begin = rva;  // the file offset of the first byte
    std::uint64_t in_file = 0;  // how many bytes from there come from the file
    bool zeros_after = false;   // whether the loader's zeros follow them
    if (rva < size_of_headers()) {
        in_file = size_of_headers() - rva;
    } else if (const Section *s = SectionAt(rva)) {
        const std::uint32_t within = rva - s->virtual_address;
        begin = s->file_offset + std::uint64_t{within};
        in_file = within < s->file_size ? s->file_size - within : 0;
        zeros_after = s->virtual_size > s->file_size;
    } else {
        return Fail(what + " at RVA " + Hex(rva) + " is outside the file's data");
    }
    const std::uint64_t scan = std::min<std::uint64_t>(in_file, limit + 1);
    std::optional<std::uint64_t> nul = file.FindZero(begin, scan);
    std::uint64_t length = nul ? *nul - begin : scan;
    if (!nul && !(zeros_after && scan == in_file && in_file <= limit))
        return Fail(what + " at RVA " + Hex(rva) + " has no terminating NUL within its section");
    Status spent = Spend(length + 1, what);
    if (!spent.ok()) return Fail(spent.error());
    if (length == 0) return std::string();
    return std::string(reinterpret_cast<const char *>(file.At(begin, length)), static_cast<std::size_t>(length));
}

Result<PeImage> ReadPeImage(const std::uint8_t *data, std::size_t size) {
    PeImage img;
    img.file = ByteView(data, size);
    img.work_left = kWorkPerByte * size;
    if (!FitsIn32(size)) return Fail("larger than 4 GiB, which no PE file can be");
    std::optional<pe::DosHeader> dos = img.file.Get<pe::DosHeader>(0);
    if (!dos || dos->e_magic != pe::kDosMagic) return Fail("not a PE file (no MZ header)");
    img.pe_offset = dos->e_lfanew;
    img.file_header_offset = img.pe_offset + 4;
    if (img.pe_offset >= size) return Fail("e_lfanew (" + Hex(img.pe_offset) + ") points past the end of the file");
    if (!img.file.Has(img.pe_offset, 4 + sizeof(pe::FileHeader)))
        return Fail("the file is cut short inside its headers: it ends at " + Hex(size) +
                    ", inside the signature and file header at e_lfanew (" + Hex(img.pe_offset) + ")");
    const std::uint8_t *signature = img.file.At(img.pe_offset, 4);
    if (signature[0] == 'N' && signature[1] == 'E')
        return Fail("16-bit Windows program (NE), not a PE file: it cannot load morvalin.dll");
    if (signature[0] == 'L' && (signature[1] == 'E' || signature[1] == 'X'))
        return Fail("OS/2 or VxD file (LE/LX), not a PE file");
    if (*img.file.Get<pe::Le32>(img.pe_offset) != pe::kPeSignature) return Fail("not a PE file (no PE signature)");
    img.file_header = *img.file.Get<pe::FileHeader>(img.file_header_offset);
    img.optional_header_offset = img.file_header_offset + static_cast<std::uint32_t>(sizeof(pe::FileHeader));
    const std::uint32_t optional_size = img.file_header.size_of_optional_header;

    std::optional<pe::Le16> magic = img.file.Get<pe::Le16>(img.optional_header_offset);
    if (optional_size < 2 || !magic) return Fail("the optional header is missing or past the end of the file");
    if (*magic == pe::kMagicPe32Plus) return Fail("64-bit program: it cannot load the 32-bit morvalin.dll");
    if (*magic != pe::kMagicPe32) return Fail("unknown optional header magic " + Hex(*magic));
    if (optional_size < sizeof(pe::OptionalHeader32))
        return Fail("the optional header (" + std::to_string(optional_size) + " bytes) is too small");
    if (!img.file.Has(img.optional_header_offset, optional_size))
        return Fail("the optional header runs past the end of the file");
    img.optional = *img.file.Get<pe::OptionalHeader32>(img.optional_header_offset);
    img.directories_offset = img.optional_header_offset + static_cast<std::uint32_t>(sizeof(pe::OptionalHeader32));
    const std::uint32_t declared_directories = img.optional.number_of_rva_and_sizes;
    const auto room =
        static_cast<std::uint32_t>((optional_size - sizeof(pe::OptionalHeader32)) / sizeof(pe::DataDirectory));
    if (declared_directories > room)
        return Fail(std::to_string(declared_directories) + " data directories do not fit in the optional header");
    img.directory_count = std::min<std::uint32_t>(declared_directories, pe::kDirectoryCount);

    const std::uint32_t file_alignment = img.optional.file_alignment;
    const std::uint32_t section_alignment = img.optional.section_alignment;
    if (!PowerOfTwo(file_alignment) || !PowerOfTwo(section_alignment) || file_alignment > section_alignment ||
        file_alignment > 0x10000)
        return Fail("file alignment " + Hex(file_alignment) + " and section alignment " + Hex(section_alignment) +
                    " are not powers of two with the first not larger");
    img.small_alignment = section_alignment < pe::kPageSize;
    if (img.small_alignment && (section_alignment < pe::kRawDataUnit || file_alignment != section_alignment))
        return Fail("section alignment " + Hex(section_alignment) + " and file alignment " + Hex(file_alignment) +
                    ": below the page size the tool binds only files whose two alignments are equal and at least " +
                    Hex(pe::kRawDataUnit));

    const std::uint32_t section_count = img.file_header.number_of_sections;
    img.section_table_offset = img.optional_header_offset + optional_size;
    const std::uint64_t table_end =
        std::uint64_t{img.section_table_offset} + std::uint64_t{section_count} * sizeof(pe::SectionHeader);
    if (table_end > size)
        return Fail("the section table (" + std::to_string(section_count) + " sections) runs past the end of the file");
    if (img.size_of_headers() > size)
        return Fail("SizeOfHeaders (" + Hex(img.size_of_headers()) + ") is past the end of the file");
    if (table_end > img.size_of_headers())
        return Fail("the section table runs past SizeOfHeaders (" + Hex(img.size_of_headers()) + ")");
    Status sections = ReadSections(img, section_count);
    if (!sections.ok()) return Fail(sections.error());
    img.end_of_sections = std::max<std::uint64_t>(img.end_of_sections, img.size_of_headers());
    return img;
}

}  // namespace mvbind
