#include "file_kinds.h"

#include <cstring>

namespace mvbind {

namespace {

// An NSIS installer is its stub followed by its data, which begins with the
// first header at a 512-byte boundary of the file (the stub looks for it
// there): flags, the signature 0xDEADBEEF and "NullsoftInst", the length of
// the installer's header, and the length of everything from the first
// header on. Unless the flags say that the installer was built with
// "CRCCheck off", the last 4 bytes of that data are a CRC32 of the file
// from byte 512 up to them, checked at every start.
constexpr std::size_t kNsisBoundary = 512;
constexpr std::size_t kNsisFirstHeaderSize = 28;
constexpr std::uint8_t kNsisSignature[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                           's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::uint32_t kNsisNoCrc = 4;

}  // namespace

bool IsDotNet(const PeImage &img) {
    return img.directory_count > kClrDirectory && img.directories[kClrDirectory].rva != 0;
}

std::optional<std::string> SelfCheckingInstaller(const PeImage &img) {
    // The data is appended to the stub: only the overlay is searched, so that
    // an installer carried inside a section (as a resource) is not taken for
    // the file's own.
    const std::uint64_t from = (img.end_of_sections + kNsisBoundary - 1) / kNsisBoundary * kNsisBoundary;
    for (std::uint64_t at = from; at + kNsisFirstHeaderSize <= img.size; at += kNsisBoundary) {
        const std::uint8_t *header = img.data + at;
        if (std::memcmp(header + 4, kNsisSignature, sizeof kNsisSignature) != 0) continue;
        const std::uint32_t length = LoadU32(header + 24);
        if (length < kNsisFirstHeaderSize || length > img.size - at) continue;
        if ((LoadU32(header) & kNsisNoCrc) != 0) return std::nullopt;
        return "NSIS installer with its CRC check on (its data at " + Hex(at) +
               " carries a CRC32 of the file): it checks its own bytes: bind the installed program instead";
    }
    return std::nullopt;
}

}  // namespace mvbind
