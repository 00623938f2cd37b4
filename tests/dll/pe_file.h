// A PE file as it lies on disk, read by the test itself rather than by the
// loader: headers, sections, and values at an RVA. The DLL tests read the
// files' own headers with it (imports, exports, characteristics).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <stddef.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dlltest {

class PeFile {
   public:
    explicit PeFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto dos = At<IMAGE_DOS_HEADER>(0);
        ok_ = dos.e_magic == IMAGE_DOS_SIGNATURE;
        nt_ = At<IMAGE_NT_HEADERS32>(static_cast<size_t>(dos.e_lfanew));
        ok_ = ok_ && nt_.Signature == IMAGE_NT_SIGNATURE;
        const size_t first = static_cast<size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                             nt_.FileHeader.SizeOfOptionalHeader;
        for (unsigned i = 0; i < nt_.FileHeader.NumberOfSections; ++i)
            sections_.push_back(At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER)));
    }

    bool ok() const { return ok_ && !bytes_.empty(); }
    const std::vector<IMAGE_SECTION_HEADER> &sections() const { return sections_; }
    const IMAGE_NT_HEADERS32 &nt() const { return nt_; }
    const IMAGE_DATA_DIRECTORY &Directory(unsigned index) const { return nt_.OptionalHeader.DataDirectory[index]; }

    const IMAGE_SECTION_HEADER *SectionOf(DWORD rva) const {
        for (const IMAGE_SECTION_HEADER &s : sections_) {
            const DWORD size = s.Misc.VirtualSize > s.SizeOfRawData ? s.Misc.VirtualSize : s.SizeOfRawData;
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) return &s;
        }
        return nullptr;
    }

    template <class T>
    T AtRva(DWORD rva) const {
        return At<T>(Offset(rva));
    }

    // The import directory: each descriptor's DLL name and the names that its
    // lookup table asks for, in order. An import by ordinal fails the test.
    struct Import {
        std::string dll;
        std::vector<std::string> names;
    };
    std::vector<Import> Imports() const {
        std::vector<Import> imports;
        const IMAGE_DATA_DIRECTORY &dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (dir.VirtualAddress == 0) return imports;
        for (DWORD rva = dir.VirtualAddress;; rva += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto desc = AtRva<IMAGE_IMPORT_DESCRIPTOR>(rva);
            if (desc.Name == 0 && desc.FirstThunk == 0) break;
            imports.push_back({StringAt(desc.Name), {}});
            if (imports.size() >= 64) {
                ADD_FAILURE() << "import directory has no end";
                break;
            }
            // The lookup table in the file: by name (hint, then the name), never by ordinal.
            const DWORD lookup = desc.OriginalFirstThunk != 0 ? desc.OriginalFirstThunk : desc.FirstThunk;
            for (DWORD slot = lookup;; slot += 4) {
                const DWORD entry = AtRva<DWORD>(slot);
                if (entry == 0) break;
                if (entry & IMAGE_ORDINAL_FLAG32) {
                    ADD_FAILURE() << "an import by ordinal from " << imports.back().dll;
                    break;
                }
                imports.back().names.push_back(StringAt(entry + 2));
                if (imports.back().names.size() >= 64) {
                    ADD_FAILURE() << "import lookup table has no end";
                    break;
                }
            }
        }
        return imports;
    }

    std::string StringAt(DWORD rva) const {
        std::string s;
        for (size_t o = Offset(rva); o < bytes_.size() && bytes_[o] != 0; ++o)
            s.push_back(static_cast<char>(bytes_[o]));
        return s;
    }

   private:
    size_t Offset(DWORD rva) const {
        const IMAGE_SECTION_HEADER *s = SectionOf(rva);
        if (s == nullptr) {
            ADD_FAILURE() << "RVA 0x" << std::hex << rva << " is in no section";
            return bytes_.size();
        }
        return s->PointerToRawData + (rva - s->VirtualAddress);
    }

    template <class T>
    T At(size_t offset) const {
        T value{};
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            ADD_FAILURE() << "read past the end of the file at 0x" << std::hex << offset;
            return value;
        }
        memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }

    std::vector<unsigned char> bytes_;
    IMAGE_NT_HEADERS32 nt_{};
    std::vector<IMAGE_SECTION_HEADER> sections_;
    bool ok_ = false;
};

// What both DLLs' headers must say: a 32-bit DLL with ASLR (and the
// relocations that make it real) and DEP, no TLS, no delay-loaded and no
// bound imports, and no section that start-up code would walk: constructor
// lists (.ctors, .CRT), TLS data.
inline void ExpectDllRules(const PeFile &pe) {
    ASSERT_TRUE(pe.ok());
    EXPECT_EQ(pe.nt().FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_NE(pe.nt().FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
    EXPECT_EQ(pe.nt().OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_NE(pe.nt().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
    EXPECT_NE(pe.nt().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT, 0);
    // Without relocations a dynamic base is only a flag: the loader could not move the image.
    EXPECT_NE(pe.Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size, 0u);
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size, 0u);
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT).Size, 0u);
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress, 0u);
    EXPECT_EQ(pe.Directory(IMAGE_DIRECTORY_ENTRY_TLS).Size, 0u);
    for (const IMAGE_SECTION_HEADER &section : pe.sections()) {
        const std::string name(reinterpret_cast<const char *>(section.Name),
                               strnlen(reinterpret_cast<const char *>(section.Name), 8));
        for (const char *startUp : {".ctors", ".dtors", ".CRT", ".tls", ".init"})
            EXPECT_NE(name.compare(0, strlen(startUp), startUp), 0) << "a section " << name;
    }
}

inline std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace dlltest
