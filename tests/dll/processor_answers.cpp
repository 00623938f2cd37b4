/*
 * Swaps one import slot of a loaded module for a function that can hide SSE2 or AVX2 from it. The
 * constructor finds the slot by walking the import directory, saves its pointer and writes Answer
 * there; the destructor writes the saved pointer back. The chosen level and the counts are
 * file-wide because Answer receives no object, so a second live instance would reset and share
 * them.
 */
#include "processor_answers.h"

#include <gtest/gtest.h>
#include <string.h>

namespace dlltest {

namespace {

Simd g_widest = Simd::kAvx2;
int g_sse2Questions = 0;
int g_avx2Questions = 0;

// The system's answer can only be lowered: under kSse2 the SSE2 question returns `present`, the
// AVX2 question FALSE.
BOOL WINAPI Answer(DWORD feature) {
    const BOOL present = IsProcessorFeaturePresent(feature);
    if (feature == PF_XMMI64_INSTRUCTIONS_AVAILABLE) {
        ++g_sse2Questions;
        return g_widest != Simd::kNone && present;
    }
    if (feature == PF_AVX2_INSTRUCTIONS_AVAILABLE) {
        ++g_avx2Questions;
        return g_widest == Simd::kAvx2 && present;
    }
    return present;
}

// The import address table slot through which `module` calls kernel32's
// function of that name, read from the loaded image's import directory.
void **ImportSlot(HMODULE module, const char *dll, const char *name) {
    const unsigned char *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (const auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name;
         ++d) {
        if (_stricmp(reinterpret_cast<const char *>(base + d->Name), dll) != 0) continue;
        // The loader fills the FirstThunk array with addresses, so names come from the parallel
        // OriginalFirstThunk array; index k is the same import in both.
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(const_cast<unsigned char *>(base) + d->FirstThunk);
        for (size_t k = 0; names[k].u1.AddressOfData != 0; ++k) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names[k].u1.Ordinal)) continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names[k].u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), name) == 0)
                return reinterpret_cast<void **>(&slots[k].u1.Function);
        }
    }
    return nullptr;
}

void Write(void **slot, void *value) {
    DWORD old;
    // The slot may lie on a read-only page, where a plain store would fault.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
        ADD_FAILURE() << "VirtualProtect of the import slot failed";
        abort();
    }
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
}

}  // namespace

ProcessorAnswers::ProcessorAnswers(HMODULE module, Simd widest) {
    slot_ = ImportSlot(module, "KERNEL32.dll", "IsProcessorFeaturePresent");
    if (slot_ == nullptr) {
        ADD_FAILURE() << "morvalin.dll imports no IsProcessorFeaturePresent";
        abort();
    }
    system_ = *slot_;
    g_widest = widest;
    g_sse2Questions = 0;
    g_avx2Questions = 0;
    Write(slot_, reinterpret_cast<void *>(&Answer));
}

// The module must still be loaded here, since slot_ points into its image.
ProcessorAnswers::~ProcessorAnswers() { Write(slot_, system_); }

int ProcessorAnswers::Sse2Questions() { return g_sse2Questions; }
int ProcessorAnswers::Avx2Questions() { return g_avx2Questions; }

}  // namespace dlltest
