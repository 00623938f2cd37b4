#include "pe/file_kinds.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace mvbind {

namespace {

// An NSIS installer is its stub followed by its data, which begins with the
// first header. The stub reads its own file from the start, 512 bytes at a
// time, and takes the first such header that it meets at a 512-byte
// boundary, wherever that lies (past the sections or inside one). Unless
// its flags say that the installer was built with "CRCCheck off", the last
// 4 bytes of the data are a CRC-32 of the file from byte 512 up to them,
// which the stub checks at every start.
struct NsisFirstHeader {
    pe::Le32 flags;
    std::uint8_t signature[16];  // 0xDEADBEEF, "NullsoftInst"
    pe::Le32 header_length;      // of the installer's header, which follows
    pe::Le32 length;             // of everything from the first header on
};
static_assert(pe::kOnDisk<NsisFirstHeader> && sizeof(NsisFirstHeader) == 28);

constexpr std::uint64_t kNsisBoundary = 512;
constexpr std::uint8_t kNsisSignature[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                           's',  'o',  'f',  't',  'I', 'n', 's', 't'};
static_assert(sizeof kNsisSignature == sizeof NsisFirstHeader::signature);
constexpr std::uint32_t kNsisNoCrc = 4;

// The CRC-32 of zlib and of NSIS (polynomial 0xEDB88320, reflected).
std::uint32_t Crc32(const std::uint8_t *data, std::uint64_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint64_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool IsDotNet(const PeImage &img) { return img.Directory(pe::kClrDirectory).rva != 0; }

std::optional<NsisData> FindNsisData(const PeImage &img) {
    const std::uint64_t size = img.file.size();
    for (std::uint64_t at = kNsisBoundary; img.file.Has(at, sizeof(NsisFirstHeader)); at += kNsisBoundary) {
        if (std::memcmp(img.file.At(at + offsetof(NsisFirstHeader, signature), sizeof kNsisSignature), kNsisSignature,
                        sizeof kNsisSignature) != 0)
            continue;
        const NsisFirstHeader header = *img.file.Get<NsisFirstHeader>(at);
        NsisData data;
        data.offset = at;
        data.crc_on = (header.flags & kNsisNoCrc) == 0;
        if (data.crc_on && header.length >= sizeof(NsisFirstHeader) && header.length <= size - at) {
            const std::uint64_t crc_at = at + header.length - 4;
            data.crc_of_file = *img.file.Get<pe::Le32>(crc_at) ==
                               Crc32(img.file.At(kNsisBoundary, crc_at - kNsisBoundary), crc_at - kNsisBoundary);
        }
        return data;
    }
    return std::nullopt;
}

std::optional<std::string> SelfCheckingInstaller(const PeImage &img) {
    const std::optional<NsisData> nsis = FindNsisData(img);
    if (!nsis || !nsis->crc_of_file) return std::nullopt;
    return "NSIS installer with its CRC check on (its data at " + Hex(nsis->offset) +
           " carries a CRC32 of the file): it checks its own bytes: bind the installed program instead";
}

std::optional<std::string> ExportedName(const PeImage &img) {
    const DirectoryEntry dir = img.Directory(pe::kExportDirectory);
    if (dir.rva == 0 || !img.Maps(dir.rva, sizeof(pe::ExportDirectory))) return std::nullopt;
    Result<pe::ExportDirectory> exports = img.Read<pe::ExportDirectory>(dir.rva, "the export directory");
    if (!exports.ok()) return std::nullopt;
    Result<std::string> name = img.String(exports->name, 255, "the export directory's name");
    if (!name.ok()) return std::nullopt;
    return *name;
}

}  // namespace mvbind
