// What a file is by its content, whatever its name: not a program at all, a
// 32-bit x86 PE file (which the tool reads in full), or a program of a kind
// that cannot load the 32-bit x86 morvalin.dll, which a run over a folder
// skips. Only the first headers are looked at, as the loader looks at them
// to tell the kinds apart: an MZ file whose e_lfanew does not lead to a
// known signature is an MS-DOS program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mvbind {

enum class ProgramKind {
    kNone,          // no MZ header: data
    kPe32,          // a PE file with the PE32 header of an x86 program, or one too damaged to tell
    kPe64,          // PE32+
    kSixteenBit,    // MS-DOS or 16-bit Windows (NE)
    kOtherMachine,  // a PE32 file for another processor, or LE/LX (VxD, OS/2)
};

struct Program {
    ProgramKind kind = ProgramKind::kNone;
    std::string detail;  // for the skipped kinds: "64-bit", "16-bit (MS-DOS)", ...
};

// The kind of the `size` bytes at `data`.
Program KindOfProgram(const std::uint8_t *data, std::size_t size);

}  // namespace mvbind
