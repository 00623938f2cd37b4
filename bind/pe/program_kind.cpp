#include "pe/program_kind.h"

#include "pe/bytes.h"
#include "pe/format.h"

namespace mvbind {

namespace {

// The processors that a PE32 file names most often, for the report.
std::string MachineName(std::uint16_t machine) {
    switch (machine) {
        case 0x8664: return "x86-64";
        case 0xAA64: return "ARM64";
        case 0x1C0: return "ARM";
        case 0x1C2: return "ARM Thumb";
        case 0x1C4: return "ARMv7 Thumb-2";
        case 0x200: return "Itanium";
        case 0x166: return "MIPS";
        case 0x1F0: return "PowerPC";
        case 0xEBC: return "EFI byte code";
        default: return "machine " + Hex(machine);
    }
}

// Where the DOS header keeps the file offset of its relocation table.
constexpr std::uint64_t kRelocationTableField = 0x18;

// Whether the bytes of the file from `at` to its end, fewer than four, are
// the start of a PE signature.
bool CutSignature(const ByteView &file, std::uint64_t at) {
    static constexpr std::uint8_t kSignature[4] = {'P', 'E', 0, 0};
    for (std::uint64_t i = at; i < file.size(); ++i)
        if (*file.At(i, 1) != kSignature[i - at]) return false;
    return true;
}

}  // namespace

Program KindOfProgram(const std::uint8_t *data, std::size_t size) {
    const ByteView file(data, size);
    const std::optional<pe::DosHeader> dos = file.Get<pe::DosHeader>(0);
    if (!dos || dos->e_magic != pe::kDosMagic) return {ProgramKind::kNone, ""};
    const std::uint64_t at = dos->e_lfanew;
    // A file that ends before the signature that e_lfanew leads to, or inside
    // it, is a PE file cut short when its DOS header leaves room for
    // e_lfanew (its relocation table starts at 0x40 or later, as every
    // linker of new executables writes it); the reader names what is missing.
    const std::optional<pe::Le16> relocations = file.Get<pe::Le16>(kRelocationTableField);
    if (relocations && *relocations >= sizeof(pe::DosHeader) && !file.Has(at, 4) && CutSignature(file, at))
        return {ProgramKind::kPe32, ""};
    const std::uint8_t *signature = file.At(at, 2);
    if (signature == nullptr) return {ProgramKind::kSixteenBit, "16-bit (MS-DOS)"};
    if (signature[0] == 'N' && signature[1] == 'E') return {ProgramKind::kSixteenBit, "16-bit (Windows, NE)"};
    if (signature[0] == 'L' && (signature[1] == 'E' || signature[1] == 'X'))
        return {ProgramKind::kOtherMachine, "not for this machine (LE/LX: a VxD or an OS/2 program)"};
    const std::optional<pe::Le32> pe = file.Get<pe::Le32>(at);
    if (!pe || *pe != pe::kPeSignature) return {ProgramKind::kSixteenBit, "16-bit (MS-DOS)"};
    // From here on it is a PE file; what is missing of its headers is for
    // the reader to name.
    const std::optional<pe::FileHeader> header = file.Get<pe::FileHeader>(at + 4);
    const std::optional<pe::Le16> magic = file.Get<pe::Le16>(at + 4 + sizeof(pe::FileHeader));
    if (!header || !magic) return {ProgramKind::kPe32, ""};
    if (*magic == pe::kMagicPe32Plus) return {ProgramKind::kPe64, "64-bit"};
    if (*magic == pe::kMagicPe32 && header->machine != pe::kMachineI386)
        return {ProgramKind::kOtherMachine, "not for this machine (" + MachineName(header->machine) + ")"};
    return {ProgramKind::kPe32, ""};
}

}  // namespace mvbind
