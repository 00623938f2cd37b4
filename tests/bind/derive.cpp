// Makes the test fixtures that real linkers do not write, from a PE file that
// one did: derive VARIANT IN OUT [ARG]. It edits only the fields that each
// case needs, with its own small reading of the headers (not the tool's).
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
