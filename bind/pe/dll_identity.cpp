#include "pe/dll_identity.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/ascii_case.h"
#include "pe/file_kinds.h"
#include "pe/format.h"
#include "pe/image.h"

namespace mvbind {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint32_t kVersionType = 16;  // RT_VERSION
// More entries than any real resource directory holds at one level: a
// hostile count is not followed further.
constexpr std::uint32_t kMostEntries = 4096;

// The first data entry under `type` in the resource tree at `root`: the
// first name of that type, its first language.
std::optional<pe::ResourceDataEntry> FirstResource(const PeImage &img, std::uint32_t root, std::uint32_t type) {
    std::uint32_t directory = 0;  // from `root`
    for (int level = 0; level < 3; ++level) {
        Result<pe::ResourceDirectory> dir = img.Read<pe::ResourceDirectory>(root + directory, "a resource directory");
        if (!dir.ok()) return std::nullopt;
        const std::uint32_t named = dir->named_entries, ids = dir->id_entries;
        if (named + ids > kMostEntries) return std::nullopt;
        std::optional<pe::ResourceDirectoryEntry> chosen;
        for (std::uint32_t i = 0; i < named + ids && !chosen; ++i) {
            const std::uint64_t at = std::uint64_t{root} + directory + sizeof(pe::ResourceDirectory) +
                                     std::uint64_t{i} * sizeof(pe::ResourceDirectoryEntry);
            if (!FitsIn32(at)) return std::nullopt;
            Result<pe::ResourceDirectoryEntry> entry =
                img.Read<pe::ResourceDirectoryEntry>(static_cast<std::uint32_t>(at), "a resource directory entry");
            if (!entry.ok()) return std::nullopt;
            // The type by its ID at the first level; the first entry below.
            if (level > 0 || (i >= named && entry->name == type)) chosen = *entry;
        }
        if (!chosen) return std::nullopt;
        const std::uint32_t offset = chosen->offset;
        const bool subdirectory = (offset & kHighBit) != 0;
        if (subdirectory != (level < 2)) return std::nullopt;
        directory = offset & ~kHighBit;
        if (!FitsIn32(std::uint64_t{root} + directory)) return std::nullopt;
    }
    Result<pe::ResourceDataEntry> data = img.Read<pe::ResourceDataEntry>(root + directory, "a resource data entry");
    if (!data.ok()) return std::nullopt;
    return *data;
}

// UTF-16LE code units as UTF-8.
std::string Utf8(const std::vector<std::uint16_t> &units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A block of a version resource: a length that covers its children, the
// length of its value, its type (1: text), a key, its value and its children,
// each 4-byte aligned from the start of the resource.
struct Block {
    std::size_t begin = 0, end = 0;  // of the whole block
    std::string key;
    std::size_t value = 0, value_size = 0;  // in bytes
    std::size_t children = 0;               // where the first child begins
};

std::size_t Aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

std::optional<Block> ReadBlock(const ByteView &res, std::size_t at, std::size_t limit) {
    const std::uint8_t *head = res.At(at, 6);
    if (head == nullptr) return std::nullopt;
    const auto word = [head](int k) { return std::size_t{head[k]} | std::size_t{head[k + 1]} << 8; };
    const std::size_t length = word(0), value_length = word(2), type = word(4);
    if (length < 6 || length > limit - at) return std::nullopt;
    Block b;
    b.begin = at;
    b.end = at + length;
    std::vector<std::uint16_t> key;
    std::size_t p = at + 6;
    for (;; p += 2) {
        const std::uint8_t *unit = p + 2 <= b.end ? res.At(p, 2) : nullptr;
        if (unit == nullptr) return std::nullopt;
        const std::uint16_t u = static_cast<std::uint16_t>(unit[0] | unit[1] << 8);
        if (u == 0) break;
        key.push_back(u);
    }
    b.key = Utf8(key);
    b.value = Aligned(p + 2);
    if (b.value > b.end) return std::nullopt;
    // Within the block whatever the length says: writers differ on
    // whether a text's length counts its characters or its bytes.
    b.value_size = std::min<std::size_t>(type == 1 ? 2 * value_length : value_length, b.end - b.value);
    b.children = Aligned(b.value + b.value_size);
    return b;
}

// The children of `parent`, each handed to `each`.
template <class Each>
void Children(const ByteView &res, const Block &parent, Each each) {
    for (std::size_t at = parent.children; at < parent.end;) {
        std::optional<Block> child = ReadBlock(res, at, parent.end);
        if (!child) return;
        each(*child);
        at = Aligned(child->end);
    }
}

// The text of a String block's value, to its NUL.
std::string Text(const ByteView &res, const Block &b) {
    std::vector<std::uint16_t> units;
    for (std::size_t p = b.value; p + 2 <= b.value + b.value_size; p += 2) {
        const std::uint8_t *unit = res.At(p, 2);
        const std::uint16_t u = static_cast<std::uint16_t>(unit[0] | unit[1] << 8);
        if (u == 0) break;
        units.push_back(u);
    }
    return Utf8(units);
}

void ReadVersion(const PeImage &img, DllIdentity &id) {
    const DirectoryEntry resources = img.Directory(pe::kResourceDirectory);
    if (resources.rva == 0 || resources.size == 0) return;
    std::optional<pe::ResourceDataEntry> entry = FirstResource(img, resources.rva, kVersionType);
    if (!entry) return;
    Result<std::uint32_t> offset = img.FileOffset(entry->data_rva, entry->size, "the version resource");
    if (!offset.ok()) return;
    const ByteView res(img.file.At(*offset, entry->size), entry->size);
    std::optional<Block> root = ReadBlock(res, 0, res.size());
    if (!root || root->key != "VS_VERSION_INFO") return;
    // The first string table of StringFileInfo that names the product.
    Children(res, *root, [&](const Block &info) {
        if (info.key != "StringFileInfo") return;
        Children(res, info, [&](const Block &table) {
            if (!id.product.empty()) return;
            Children(res, table, [&](const Block &s) {
                if (s.key == "ProductName") id.product = Text(res, s);
                if (s.key == "CompanyName") id.company = Text(res, s);
                if (s.key == "OriginalFilename") id.original_file = Text(res, s);
            });
        });
    });
}

}  // namespace

DllIdentity IdentityOf(const std::uint8_t *data, std::size_t size) {
    DllIdentity id;
    Result<PeImage> img = ReadPeImage(data, size);
    if (!img.ok()) return id;
    id.pe = true;
    id.export_name = ExportedName(*img).value_or(std::string());
    ReadVersion(*img, id);
    return id;
}

bool SameDll(const DllIdentity &a, const DllIdentity &b) {
    return a.pe && b.pe && !a.export_name.empty() && !a.product.empty() && !a.original_file.empty() &&
           EqualsIgnoreCase(a.export_name, b.export_name) && a.product == b.product && a.company == b.company &&
           EqualsIgnoreCase(a.original_file, b.original_file);
}

bool ProjectDll(const DllIdentity &dll) {
    return dll.pe && dll.product == "Morvalin" && dll.company == "The Morvalin developers" &&
           EqualsIgnoreCase(dll.original_file, dll.export_name);
}

std::string DllIdentity::Described() const {
    if (!pe) return "no 32-bit PE file";
    if (product.empty() && original_file.empty())
        return export_name.empty() ? "a PE file with no version resource and no export directory"
                                   : "a DLL named \"" + export_name + "\" with no version resource";
    return "a DLL whose version resource says ProductName \"" + product + "\", OriginalFilename \"" + original_file +
           "\"";
}

}  // namespace mvbind
