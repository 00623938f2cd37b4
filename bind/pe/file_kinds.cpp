#include "pe/file_kinds.h"

#include <cstring>

namespace mvbind {

namespace {

// An NSIS installer is its stub followed by its data, which begins with the
// first header at a 512-byte boundary of the file (the stub looks for it
// there). Unless its flags say that the installer was built with
// "CRCCheck off", the last 4 bytes of the data are a CRC32 of the file from
// byte 512 up to them, checked at every start.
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

}  // namespace

bool IsDotNet(const PeImage &img) { return img.Directory(pe::kClrDirectory).rva != 0; }

std::optional<std::string> SelfCheckingInstaller(const PeImage &img) {
    // The data is appended to the stub: only the overlay is searched, so that
    // an installer carried inside a section (as a resource) is not taken for
    // the file's own.
    const std::uint64_t size = img.file.size();
    for (std::uint64_t at = AlignUp(img.end_of_sections, kNsisBoundary); img.file.Has(at, sizeof(NsisFirstHeader));
         at += kNsisBoundary) {
        const NsisFirstHeader header = *img.file.Get<NsisFirstHeader>(at);
        if (std::memcmp(header.signature, kNsisSignature, sizeof kNsisSignature) != 0) continue;
        if (header.length < sizeof(NsisFirstHeader) || header.length > size - at) continue;
        if ((header.flags & kNsisNoCrc) != 0) return std::nullopt;
        return "NSIS installer with its CRC check on (its data at " + Hex(at) +
               " carries a CRC32 of the file): it checks its own bytes: bind the installed program instead";
    }
    return std::nullopt;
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
