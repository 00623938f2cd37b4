// Makes the test fixtures that real linkers do not write, from a PE file that
// one did: derive VARIANT IN OUT [ARG]. It edits only the fields that each
// case needs, with its own small reading of the headers (not the tool's).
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

// The file offset of an RVA, through the section table.
std::size_t Offset(const Bytes &b, const Headers &h, std::uint32_t rva) {
    for (unsigned i = 0; i < h.count; ++i) {
        const std::size_t s = h.sections + 40 * i;
        const std::uint32_t va = Get32(b, s + 12), raw = Get32(b, s + 16), ptr = Get32(b, s + 20);
        if (rva >= va && rva < va + raw) return ptr + (rva - va);
    }
    throw std::runtime_error("RVA outside every section");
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

// A file that morvalin-bind bound, as versions 1.0.0 and 1.1.0 wrote its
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
        for (unsigned i = 0; i < h.count; ++i) {
            const std::size_t s = h.sections + 40 * i;
            const std::uint32_t va = Get32(b, s + 12), raw = Get32(b, s + 16), ptr = Get32(b, s + 20);
            if (imports < va || imports >= va + raw) continue;
            if (variant == "raw-data-shifted") {
                if (Get32(b, s + 8) + 16 > raw) throw std::runtime_error("no padding to shift into");
                std::memmove(&b.at(ptr + 16), &b.at(ptr), raw - 16);
            }
            Put32(b, s + 20, ptr + 16);
        }
    } else if (variant == "iat-in-tail" || variant == "bound-iat-in-tail") {
        // One more descriptor, for CharLowerA, whose IAT lies past the file
        // data of the import section but within its address range (which
        // the loader fills with zeros), as does the NUL of its name. The
        // descriptors and the lookup table go into the section's padding.
        std::size_t s = h.sections;
        while (!(imports >= Get32(b, s + 12) && imports < Get32(b, s + 12) + Get32(b, s + 16))) s += 40;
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
