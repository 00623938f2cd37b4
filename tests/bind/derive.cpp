// Makes the test fixtures that real linkers do not write, from a PE file that
// one did: derive VARIANT IN OUT [ARG]. It edits only the fields that each
// case needs, with its own small reading of the headers (not the tool's).
// Some variants print the argument that makes the probe (probe.c) show
// what the loader maps of the bytes they changed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const Bytes &b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Get16(const Bytes &b, std::size_t at) { return static_cast<std::uint16_t>(Get32(b, at) & 0xFFFF); }
void Put32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes &b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

struct Headers {
    std::size_t pe, opt, dirs, sections;
    unsigned count;
};

Headers Read(const Bytes &b) {
    Headers h{};
    h.pe = Get32(b, 0x3C);
    h.count = Get16(b, h.pe + 6);
    h.opt = h.pe + 24;
    h.dirs = h.opt + 96;
    h.sections = h.opt + Get16(b, h.pe + 20);
    return h;
}

// The file offset of the header of the section whose file data, as the
// section table gives it, holds `rva`.
std::size_t SectionHolding(const Bytes &b, const Headers &h, std::uint32_t rva) {
    for (unsigned i = 0; i < h.count; ++i) {
        const std::size_t s = h.sections + 40 * i;
        const std::uint32_t va = Get32(b, s + 12), raw = Get32(b, s + 16);
        if (rva >= va && rva < va + raw) return s;
    }
    throw std::runtime_error("RVA outside every section");
}

// The file offset of an RVA, through the section table.
std::size_t Offset(const Bytes &b, const Headers &h, std::uint32_t rva) {
    const std::size_t s = SectionHolding(b, h, rva);
    return Get32(b, s + 20) + (rva - Get32(b, s + 12));
}

// The end of the section data that holds `rva`, as an RVA: the last byte the
// loader maps from the file.
std::uint32_t SectionEnd(const Bytes &b, const Headers &h, std::uint32_t rva) {
    for (unsigned i = 0; i < h.count; ++i) {
        const std::size_t s = h.sections + 40 * i;
        const std::uint32_t vsize = Get32(b, s + 8), va = Get32(b, s + 12), raw = Get32(b, s + 16);
        const std::uint32_t mapped = vsize != 0 && vsize < raw ? vsize : raw;
        if (rva >= va && rva < va + mapped) return va + mapped;
    }
    throw std::runtime_error("RVA outside every section");
}

std::uint32_t Dir(const Bytes &b, const Headers &h, int index) {
    return Get32(b, h.dirs + 8 * static_cast<std::size_t>(index));
}

std::uint32_t Checksum(const Bytes &b, std::size_t field) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        if (i == field || i == field + 2) continue;
        sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + b.size());
}

// The 64-bit hash that morvalin-bind's undo record keeps of a file, as its
// format describes it: FNV-1a's steps over little-endian 8-byte words, the
// size mixed into the offset basis, h ^= h >> 29 after each word, and the
// bytes that make no whole word one at a time.
std::uint64_t RecordFileHash(const Bytes &b) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ b.size();
    std::size_t i = 0;
    for (; i + 8 <= b.size(); i += 8) {
        std::uint64_t w = 0;
        for (int k = 7; k >= 0; --k) w = w << 8 | b[i + static_cast<std::size_t>(k)];
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < b.size(); ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

// A file that morvalin-bind bound, as version 1.0.0 wrote its
// undo record (version 02): the same fields without the record's own hash,
// which version 03 put after the bound file's hash, and that hash made
// again without it (the section's other bytes stay where they are).
void RecordVersion02(Bytes &b, const Headers &h) {
    const std::size_t last = h.sections + 40 * (h.count - 1u);
    const std::size_t record = Get32(b, last + 20);
    if (std::memcmp(&b.at(record), "MVBIND03", 8) != 0) throw std::runtime_error("no record of version 03");
    const std::uint32_t size = Get32(b, record + 8);
    std::memcpy(&b.at(record), "MVBIND02", 8);
    Put32(b, record + 8, size - 8);
    std::memmove(&b.at(record + 20), &b.at(record + 28), size - 28);
    std::memset(&b.at(record + size - 8), 0, 8);
    const std::uint32_t checksum = Get32(b, h.opt + 64);
    Bytes hashed = b;
    std::memset(&hashed.at(record + 12), 0, 8);
    Put32(hashed, h.opt + 64, 0);
    const std::uint64_t hash = RecordFileHash(hashed);
    for (int i = 0; i < 8; ++i)
        b.at(record + 12 + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(hash >> (8 * i));
    if (checksum != 0) Put32(b, h.opt + 64, Checksum(b, h.opt + 64));
}

// The CRC-32 that zlib and NSIS compute, of the bytes from `from` to `to`.
std::uint32_t Crc32(const Bytes &b, std::size_t from, std::size_t to) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= b.at(i);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void Derive(const std::string &variant, Bytes &b, const std::string &arg) {
    const Headers h = Read(b);
    const std::uint32_t imports = Dir(b, h, 1);
    if (variant == "no-lookup-table") {
        // Old linkers: OriginalFirstThunk 0, the IAT on disk holds the names.
        for (std::size_t d = Offset(b, h, imports); Get32(b, d + 12) != 0; d += 20) Put32(b, d, 0);
    } else if (variant == "bound") {
        // What a binder leaves: TimeDateStamp -1, addresses in the IAT slots
        // (stale ones here), a bound import directory after the section table.
        std::size_t bound = h.sections + 40 * h.count;
        std::vector<std::string> names;
        for (std::size_t d = Offset(b, h, imports); Get32(b, d + 12) != 0; d += 20) {
            Put32(b, d + 4, 0xFFFFFFFF);
            std::size_t slot = Offset(b, h, Get32(b, d + 16));
            for (std::uint32_t n = 0; Get32(b, slot) != 0; slot += 4, ++n) Put32(b, slot, 0x7BAD0000 + 16 * n);
            names.push_back(reinterpret_cast<const char *>(&b[Offset(b, h, Get32(b, d + 12))]));
        }
        const std::size_t table = 8 * (names.size() + 1);
        std::size_t name_at = table;
        for (std::size_t i = 0; i < names.size(); ++i) {
            Put32(b, bound + 8 * i, 0x12345678);
            Put16(b, bound + 8 * i + 4, static_cast<std::uint16_t>(name_at));
            Put16(b, bound + 8 * i + 6, 0);
            std::memcpy(&b.at(bound + name_at), names[i].c_str(), names[i].size() + 1);
            name_at += names[i].size() + 1;
        }
        if (bound + name_at > Get32(b, h.opt + 60)) throw std::runtime_error("no room for the bound directory");
        Put32(b, h.dirs + 8 * 11, static_cast<std::uint32_t>(bound));
        Put32(b, h.dirs + 8 * 11 + 4, static_cast<std::uint32_t>(name_at));
    } else if (variant == "overlay") {
        const std::size_t size = std::stoul(arg);
        for (std::size_t i = 0; i < size; ++i) b.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 12)));
    } else if (variant == "record-v02") {
        RecordVersion02(b, h);
    } else if (variant == "checksum") {
        Put32(b, h.opt + 64, Checksum(b, h.opt + 64));
    } else if (variant == "force-integrity") {
        // DllCharacteristics: IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY.
        Put16(b, h.opt + 70, static_cast<std::uint16_t>(Get16(b, h.opt + 70) | 0x80));
    } else if (variant == "zero-checksum") {
        Put32(b, h.opt + 64, 0);
    } else if (variant == "clr") {
        Put32(b, h.dirs + 8 * 14, Get32(b, h.sections + 12));
        Put32(b, h.dirs + 8 * 14 + 4, 72);
    } else if (variant == "no-room") {
        // Something of the file's own right after the section table, and the
        // first section's data right after the headers.
        const std::size_t end = h.sections + 40 * h.count;
        for (std::size_t i = end; i < end + 40; ++i) b.at(i) = 0xCC;
    } else if (variant == "debug-in-overlay") {
        // Debug data after the sections, as some linkers keep it, found by
        // the debug directory's file offset alone.
        const std::size_t entry = Offset(b, h, Dir(b, h, 6));
        const std::uint32_t size = Get32(b, entry + 16), from = Get32(b, entry + 24);
        const Bytes data(b.begin() + from, b.begin() + from + size);
        Put32(b, entry + 20, 0);
        Put32(b, entry + 24, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), data.begin(), data.end());
    } else if (variant == "tight-headers") {
        // SizeOfHeaders as small as the file alignment allows: binding must
        // grow the headers into the padding before the first section.
        const std::uint32_t alignment = Get32(b, h.opt + 36);
        const std::size_t end = h.sections + 40 * h.count;
        const std::uint32_t tight = static_cast<std::uint32_t>((end + alignment - 1) / alignment * alignment);
        if (tight >= Get32(b, h.opt + 60) || tight - end >= 40) throw std::runtime_error("headers not tight");
        Put32(b, h.opt + 60, tight);
    } else if (variant == "lfanew-past-end") {
        Put32(b, 0x3C, static_cast<std::uint32_t>(b.size() + 16));
    } else if (variant == "section-table-past-end") {
        b.resize(h.sections + 20);
    } else if (variant == "too-many-sections") {
        Put16(b, h.pe + 6, 0xFFFF);
    } else if (variant == "import-directory-outside") {
        Put32(b, h.dirs + 8, 0x7FFF0000);
    } else if (variant == "dll-name-outside") {
        Put32(b, Offset(b, h, imports) + 12, 0x7FFF0000);
    } else if (variant == "descriptors-unterminated") {
        // One descriptor in the last 20 bytes of its section's data.
        const std::uint32_t at = SectionEnd(b, h, imports) - 20;
        const std::size_t from = Offset(b, h, imports);
        const Bytes first(b.begin() + static_cast<std::ptrdiff_t>(from),
                          b.begin() + static_cast<std::ptrdiff_t>(from + 20));
        std::memcpy(&b[Offset(b, h, at)], first.data(), 20);
        Put32(b, h.dirs + 8, at);
    } else if (variant == "lookup-unterminated") {
        // The first lookup table moved to the last 4 bytes of its section.
        const std::size_t d = Offset(b, h, imports);
        const std::uint32_t table = Get32(b, d) != 0 ? Get32(b, d) : Get32(b, d + 16);
        const std::uint32_t at = SectionEnd(b, h, table) - 4;
        Put32(b, Offset(b, h, at), Get32(b, Offset(b, h, table)));
        Put32(b, d, at);
    } else if (variant == "section-size-overflow") {
        Put32(b, h.sections + 20, 0xFFFFFF00);
    } else if (variant == "truncated") {
        b.resize(b.size() / 2);
    } else if (variant == "pe64-magic") {
        Put16(b, h.opt, 0x20B);
    } else if (variant == "tls-after-table") {
        // An empty TLS callback list (its terminator alone) right after the
        // section table: what a new section header there would turn into a
        // call to ".mvb".
        const std::size_t tls = Offset(b, h, Dir(b, h, 9));
        Put32(b, tls + 12, Get32(b, h.opt + 28) + static_cast<std::uint32_t>(h.sections + 40 * h.count));
    } else if (variant == "section-after-table") {
        // A section of zeros whose file data begins in the headers, where the
        // next section header would go.
        const std::size_t header = h.sections + 40 * h.count;
        const std::uint32_t alignment = Get32(b, h.opt + 32), image = Get32(b, h.opt + 56);
        const std::uint32_t data = static_cast<std::uint32_t>((header + 40) / 512 * 512);
        if (header + 80 > Get32(b, h.opt + 60) || data + 512 > Get32(b, h.opt + 60))
            throw std::runtime_error("no room in the headers");
        std::memcpy(&b.at(header), ".zero\0\0\0", 8);
        Put32(b, header + 8, 512);
        Put32(b, header + 12, image);
        Put32(b, header + 16, 512);
        Put32(b, header + 20, data);
        Put32(b, header + 36, 0x40000040);
        for (std::size_t i = header + 40; i < data + 512; ++i) b.at(i) = 0;
        Put16(b, h.pe + 6, static_cast<std::uint16_t>(h.count + 1));
        Put32(b, h.opt + 56, image + alignment);
    } else if (variant == "bound-over-name") {
        // The first descriptor's DLL name moved to right after the section
        // table, and a bound import directory declared over it.
        const std::size_t header = h.sections + 40 * h.count;
        const std::size_t d = Offset(b, h, imports);
        const std::string name = reinterpret_cast<const char *>(&b.at(Offset(b, h, Get32(b, d + 12))));
        std::memcpy(&b.at(header), name.c_str(), name.size() + 1);
        Put32(b, d + 12, static_cast<std::uint32_t>(header));
        Put32(b, h.dirs + 8 * 11, static_cast<std::uint32_t>(header));
        Put32(b, h.dirs + 8 * 11 + 4, 40);
    } else if (variant == "zero-tail") {
        // The last section's address range grown past its file data: the
        // loader fills the rest with zeros.
        const std::size_t last = h.sections + 40 * (h.count - 1);
        const std::uint32_t alignment = Get32(b, h.opt + 32), grow = static_cast<std::uint32_t>(std::stoul(arg));
        const std::uint32_t end = Get32(b, last + 12) + std::max(Get32(b, last + 8), Get32(b, last + 16)) + grow;
        Put32(b, last + 8, std::max(Get32(b, last + 8), Get32(b, last + 16)) + grow);
        Put32(b, h.opt + 56, (end + alignment - 1) / alignment * alignment);
    } else if (variant == "raw-pointer-unaligned" || variant == "raw-data-shifted") {
        // The file offset of the section that holds the imports moved 16
        // bytes on; the loader rounds it down to 512 again. The first keeps
        // the data where the loader reads it, the second moves it with the
        // offset (into the section's padding).
        const std::size_t s = SectionHolding(b, h, imports);
        const std::uint32_t raw = Get32(b, s + 16), ptr = Get32(b, s + 20);
        if (variant == "raw-data-shifted") {
            if (Get32(b, s + 8) + 16 > raw) throw std::runtime_error("no padding to shift into");
            std::memmove(&b.at(ptr + 16), &b.at(ptr), raw - 16);
        }
        Put32(b, s + 20, ptr + 16);
    } else if (variant == "iat-in-tail" || variant == "bound-iat-in-tail") {
        // One more descriptor, for CharLowerA, whose IAT lies past the file
        // data of the import section but within its address range (which
        // the loader fills with zeros), as does the NUL of its name. The
        // descriptors and the lookup table go into the section's padding.
        const std::size_t s = SectionHolding(b, h, imports);
        const std::uint32_t va = Get32(b, s + 12), vsize = Get32(b, s + 8), raw = Get32(b, s + 16);
        const std::size_t from = Offset(b, h, imports);
        std::size_t count = 0;
        while (Get32(b, from + 20 * count + 12) != 0) ++count;
        const std::uint32_t hint = va + raw - 12;  // hint and "CharLowerA": the NUL is the first byte past
        const std::uint32_t table = hint - 8;
        const std::uint32_t list = (table - 20 * static_cast<std::uint32_t>(count + 2)) & ~3u;
        if (list < va + vsize) throw std::runtime_error("no padding for the descriptors");
        const std::uint32_t iat = va + raw + 16;
        std::uint32_t user32 = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t name = Get32(b, from + 20 * i + 12);
            if (std::string(reinterpret_cast<const char *>(&b.at(Offset(b, h, name)))) == "USER32.dll") user32 = name;
        }
        if (user32 == 0) throw std::runtime_error("no USER32.dll descriptor");
        const Bytes descriptors(b.begin() + static_cast<std::ptrdiff_t>(from),
                                b.begin() + static_cast<std::ptrdiff_t>(from + 20 * count));
        std::memcpy(&b.at(Offset(b, h, list)), descriptors.data(), descriptors.size());
        const std::size_t added = Offset(b, h, list) + 20 * count;
        Put32(b, added, table);
        Put32(b, added + 4, variant == "bound-iat-in-tail" ? 0xFFFFFFFF : 0);
        Put32(b, added + 8, 0);
        Put32(b, added + 12, user32);
        Put32(b, added + 16, iat);
        for (std::size_t i = added + 20; i < added + 40; ++i) b.at(i) = 0;
        Put32(b, Offset(b, h, table), hint);
        Put32(b, Offset(b, h, table) + 4, 0);
        std::memcpy(&b.at(Offset(b, h, hint)), "\0\0CharLowerA", 12);
        Put32(b, s + 8, raw + 64);
        Put32(b, h.dirs + 8, list);
        Put32(b, h.dirs + 12, 20 * static_cast<std::uint32_t>(count + 2));
        // The IAT directory stretched over the new slot, so that the loader
        // may write it.
        Put32(b, h.dirs + 8 * 12 + 4, iat + 8 - Dir(b, h, 12));
    } else if (variant == "large-address-aware") {
        Put16(b, h.pe + 22, static_cast<std::uint16_t>(Get16(b, h.pe + 22) | 0x20));
    } else if (variant == "shared-lookup-table") {
        // 65,535 import descriptors that all share one lookup table of
        // 65,535 entries, in a section of their own at the end: 4 billion
        // imports named in 1.6 MB.
        constexpr std::uint32_t kCount = 65535;
        const std::size_t header = h.sections + 40 * h.count;
        const std::uint32_t salign = Get32(b, h.opt + 32), falign = Get32(b, h.opt + 36);
        const std::uint32_t va = Get32(b, h.opt + 56);
        const std::size_t at = (b.size() + falign - 1) / falign * falign;
        const std::size_t d = Offset(b, h, imports);
        const std::uint32_t name = Get32(b, d + 12), first = Get32(b, Offset(b, h, Get32(b, d)));
        const std::uint32_t table = va + 20 * (kCount + 1);
        const std::uint32_t size = (table - va + 4 * (kCount + 1) + falign - 1) / falign * falign;
        b.resize(at + size, 0);
        for (std::uint32_t i = 0; i < kCount; ++i) {
            Put32(b, at + 20 * i, table);
            Put32(b, at + 20 * i + 12, name);
            Put32(b, at + 20 * i + 16, table);
        }
        for (std::uint32_t i = 0; i < kCount; ++i) Put32(b, at + (table - va) + 4 * i, first);
        if (header + 40 > Get32(b, h.opt + 60)) throw std::runtime_error("no room for a section header");
        std::memcpy(&b.at(header), ".big\0\0\0\0", 8);
        Put32(b, header + 8, size);
        Put32(b, header + 12, va);
        Put32(b, header + 16, size);
        Put32(b, header + 20, static_cast<std::uint32_t>(at));
        Put32(b, header + 36, 0x40000040);
        Put16(b, h.pe + 6, static_cast<std::uint16_t>(h.count + 1));
        Put32(b, h.opt + 56, (va + size + salign - 1) / salign * salign);
        Put32(b, h.dirs + 8, va);
        Put32(b, h.dirs + 12, 20 * (kCount + 1));
    } else if (variant == "tail-in-overlay") {
        // The last section's SizeOfRawData cut by ARG bytes, which hold
        // marks; its VirtualSize covers them. The loader rounds the end of
        // the file data up again (to 512 under Wine), so it maps the marks,
        // which the section table calls overlay. Prints the probe's
        // argument for the first bytes of them.
        const std::size_t last = h.sections + 40 * (h.count - 1);
        const std::uint32_t cut = static_cast<std::uint32_t>(std::stoul(arg));
        const std::uint32_t raw = Get32(b, last + 16), ptr = Get32(b, last + 20), va = Get32(b, last + 12);
        if (cut >= raw || ptr + raw != b.size()) throw std::runtime_error("the last section does not end the file");
        for (std::uint32_t i = 0; i < cut; ++i) b.at(ptr + raw - cut + i) = static_cast<std::uint8_t>(0xA1 + i * 7);
        Put32(b, last + 8, std::max(Get32(b, last + 8), raw));
        Put32(b, last + 16, raw - cut);
        std::printf("%x+%x\n", va + raw - cut, std::min(cut, 64u));
    } else if (variant == "last-section") {
        // The last section's PointerToRawData moved on by DELTA, its
        // SizeOfRawData and VirtualSize set: ARG is "DELTA,RAW,VSIZE" in hex,
        // with ",cut" for a file that ends where SizeOfRawData does. Marks
        // fill the file after the section's own data for 8 KiB. Prints the
        // probe's argument for the section's address range.
        const std::size_t last = h.sections + 40 * (h.count - 1);
        std::vector<std::uint32_t> v;
        std::size_t at = 0;
        while (at < arg.size() && v.size() < 3) {
            std::size_t used = 0;
            v.push_back(static_cast<std::uint32_t>(std::stoul(arg.substr(at), &used, 16)));
            at += used + 1;
        }
        if (v.size() != 3) throw std::runtime_error("ARG is DELTA,RAW,VSIZE[,cut]");
        const bool cut = arg.size() > 4 && arg.compare(arg.size() - 4, 4, ",cut") == 0;
        const std::uint32_t va = Get32(b, last + 12), ptr = Get32(b, last + 20);
        const std::uint32_t kept = (Get32(b, last + 8) + 15) / 16 * 16;
        const std::size_t end = ptr + 0x2000;
        if (b.size() < end) b.resize(end, 0);
        for (std::size_t i = ptr + kept; i < end; ++i) b.at(i) = static_cast<std::uint8_t>(0xA1 + i * 7);
        Put32(b, last + 20, ptr + v[0]);
        Put32(b, last + 16, v[1]);
        Put32(b, last + 8, v[2]);
        if (cut) b.resize(ptr + v[0] + v[1]);
        const std::uint32_t range = v[2] != 0 ? v[2] : v[1], salign = Get32(b, h.opt + 32);
        Put32(b, h.opt + 56, std::max(Get32(b, h.opt + 56), (va + range + salign - 1) / salign * salign));
        std::printf("%x+%x\n", va, range);
    } else if (variant == "descriptor-in-tail") {
        // The import descriptors copied into the last section's padding,
        // its SizeOfRawData cut where the last descriptor begins: the loader
        // reads that one from the file (the end rounded up to 512), a reader
        // that stops at SizeOfRawData sees the list end before it.
        const std::size_t last = h.sections + 40 * (h.count - 1);
        const std::uint32_t va = Get32(b, last + 12), ptr = Get32(b, last + 20);
        const std::size_t from = Offset(b, h, imports);
        std::uint32_t count = 0;
        while (Get32(b, from + 20 * count + 12) != 0) ++count;
        const std::uint32_t at = (Get32(b, last + 8) + 3) / 4 * 4 + 32;
        const std::uint32_t raw = at + 20 * (count - 1);
        if (raw % 512 == 0 || (ptr + raw) / 512 != (ptr + at + 20 * (count + 1) - 1) / 512 ||
            at + 20 * (count + 1) > Get32(b, last + 16))
            throw std::runtime_error("the descriptors do not fit the last section's padding");
        std::memmove(&b.at(ptr + at), &b.at(from), 20 * count);
        Put32(b, last + 8, at + 20 * (count + 1));
        Put32(b, last + 16, raw);
        Put32(b, h.dirs + 8, va + at);
        Put32(b, h.dirs + 12, 20 * (count + 1));
    } else if (variant == "raw-pointer-short") {
        // The file offset of the section that holds the imports moved 16
        // bytes on (the loader rounds it down again) and its SizeOfRawData
        // cut to its VirtualSize less ARG: the declared end still lies past
        // the section's last names, the end of the same size from the
        // rounded offset (where a reader that only rounds the offset stops)
        // inside them.
        const std::size_t s = SectionHolding(b, h, imports);
        const std::uint32_t cut = static_cast<std::uint32_t>(std::stoul(arg));
        Put32(b, s + 20, Get32(b, s + 20) + 16);
        Put32(b, s + 16, Get32(b, s + 8) - cut);
    } else if (variant == "resource-in-room") {
        // The data entry of the first resource pointed at the zero bytes
        // after the section table, 16 of them.
        const std::uint32_t root = Dir(b, h, 2);
        std::uint32_t node = 0;
        for (int level = 0; level < 8; ++level) {
            const std::size_t table = Offset(b, h, root + node);
            const std::uint32_t entry = Get32(b, table + 16 + 4);
            node = entry & 0x7FFFFFFF;
            if ((entry & 0x80000000u) == 0) break;
        }
        const std::size_t leaf = Offset(b, h, root + node);
        Put32(b, leaf, static_cast<std::uint32_t>(h.sections + 40 * h.count));
        Put32(b, leaf + 4, 16);
    } else if (variant == "tls-callback-in-room") {
        // The first TLS callback sent through the headers: code in the DOS
        // stub points a register at the stack and jumps to the zero bytes
        // after the section table, which run as instructions (add [eax],
        // al) into a jump to the callback. Without NX_COMPAT the headers
        // may run.
        const std::uint32_t base = Get32(b, h.opt + 28);
        const std::uint32_t room = static_cast<std::uint32_t>(h.sections + 40 * h.count);
        const std::size_t tls = Offset(b, h, Dir(b, h, 9));
        const std::size_t list = Offset(b, h, Get32(b, tls + 12) - base);
        const std::uint32_t callback = Get32(b, list) - base;
        const std::uint8_t stub[] = {0x8D, 0x44, 0x24, 0xC0, 0xE9};  // lea eax, [esp-0x40]; jmp
        std::memcpy(&b.at(0x40), stub, sizeof stub);
        Put32(b, 0x40 + sizeof stub, room - (0x40 + static_cast<std::uint32_t>(sizeof stub) + 4));
        for (std::uint32_t i = room; i < room + 40; ++i)
            if (b.at(i) != 0) throw std::runtime_error("the bytes after the section table are not zero");
        b.at(room + 40) = 0xE9;
        Put32(b, room + 41, callback - (room + 45));
        Put32(b, list, base + 0x40);
        Put16(b, h.opt + 70, static_cast<std::uint16_t>(Get16(b, h.opt + 70) & ~0x100));
    } else if (variant == "relocation-in-room") {
        // A block of base relocations appended in the relocation section's
        // padding, whose one entry rewrites 4 bytes right after the section
        // table when the image moves.
        const std::uint32_t dir = Dir(b, h, 5), size = Get32(b, h.dirs + 8 * 5 + 4);
        const std::uint32_t room = static_cast<std::uint32_t>(h.sections + 40 * h.count);
        const std::size_t at = Offset(b, h, dir + size);
        Put32(b, at, 0);
        Put32(b, at + 4, 12);
        Put16(b, at + 8, static_cast<std::uint16_t>(0x3000 | room));
        Put16(b, at + 10, 0);
        Put32(b, h.dirs + 8 * 5 + 4, size + 12);
        const std::size_t s = SectionHolding(b, h, dir);
        Put32(b, s + 8, std::max(Get32(b, s + 8), size + 12));
    } else if (variant == "shared-section") {
        // A section ".rdata2" at the end of the address space whose file
        // data is that of the section holding the IAT, as another linker
        // might fold two sections. Prints the probe's argument for its copy
        // of the IAT.
        const std::uint32_t iat = Dir(b, h, 12), iat_size = Get32(b, h.dirs + 8 * 12 + 4);
        const std::size_t header = h.sections + 40 * h.count;
        if (header + 40 > Get32(b, h.opt + 60)) throw std::runtime_error("no room for a section header");
        const std::uint32_t salign = Get32(b, h.opt + 32), image = Get32(b, h.opt + 56);
        const std::size_t s = SectionHolding(b, h, iat);
        const std::uint32_t va = Get32(b, s + 12), vsize = Get32(b, s + 8);
        std::memcpy(&b.at(header), &b.at(s), 40);
        std::memcpy(&b.at(header), ".rdata2\0", 8);
        Put32(b, header + 12, image);
        Put16(b, h.pe + 6, static_cast<std::uint16_t>(h.count + 1));
        Put32(b, h.opt + 56, image + (vsize + salign - 1) / salign * salign);
        std::printf("%x+%x\n", image + (iat - va), iat_size);
    } else if (variant == "cover-overlay") {
        // The last section's SizeOfRawData grown over everything after it;
        // in an NSIS installer, whose CRC covers the section table, the CRC
        // made to hold again.
        const std::size_t last = h.sections + 40 * (h.count - 1);
        Put32(b, last + 16, static_cast<std::uint32_t>(b.size() - Get32(b, last + 20)));
        static const char kSignature[] = "\xEF\xBE\xAD\xDENullsoftInst";
        for (std::size_t at = 512; at + 28 <= b.size(); at += 512) {
            if (std::memcmp(&b[at + 4], kSignature, 16) != 0) continue;
            const std::size_t end = at + Get32(b, at + 24) - 4;
            Put32(b, end, Crc32(b, 512, end));
            break;
        }
    } else if (variant == "carry") {
        // The file ARG appended at the next 512-byte boundary, as a plain
        // program may carry another (an installer) and never read it.
        std::ifstream in(arg, std::ios::binary);
        const Bytes carried((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (carried.empty()) throw std::runtime_error("cannot read " + arg);
        b.resize((b.size() + 511) / 512 * 512, 0);
        b.insert(b.end(), carried.begin(), carried.end());
    } else {
        throw std::runtime_error("unknown variant " + variant);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: derive VARIANT IN OUT [ARG]\n");
        return 2;
    }
    try {
        std::ifstream in(argv[2], std::ios::binary);
        Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (b.empty()) throw std::runtime_error("cannot read the input");
        Derive(argv[1], b, argc > 4 ? argv[4] : "");
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!out) throw std::runtime_error("cannot write the output");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "derive %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
