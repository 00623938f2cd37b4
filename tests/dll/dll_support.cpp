/*
 * Keeps one handle to the DLL for the whole program, resolves exports through it, lays out guarded
 * buffers and totals the busy blocks of the process heap. Export goes through Library, so the
 * first lookup also loads the DLL. When loading or mapping fails, a test failure is recorded and
 * the program aborts, so callers get no null module or buffer.
 */
#include "dll_support.h"

#include <gtest/gtest.h>

namespace dlltest {

HMODULE Library() {
    static HMODULE module = [] {
        HMODULE m = LoadLibraryA("morvalin.dll");
        if (m == nullptr) {
            ADD_FAILURE() << "LoadLibrary(morvalin.dll) failed: " << GetLastError();
            abort();
        }
        return m;
    }();
    return module;
}

FARPROC Export(const char *name) { return GetProcAddress(Library(), name); }

GuardedBytes::GuardedBytes(size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages: with 4096-byte pages, 64 bytes take one data page and begin at its
    // offset 4032. A size of 0 takes none, so begin_ is the guard page itself.
    const size_t dataPages = (size + page - 1) / page;
    const size_t total = (dataPages + 1) * page;
    base_ = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base_ == nullptr) {
        ADD_FAILURE() << "VirtualAlloc failed";
        abort();
    }
    unsigned char *guard = static_cast<unsigned char *>(base_) + dataPages * page;
    DWORD old;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &old)) {
        ADD_FAILURE() << "VirtualProtect failed";
        abort();
    }
    begin_ = guard - size;
}

GuardedBytes::~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }

Census ProcessHeap() {
    Census census;
    HANDLE heap = GetProcessHeap();
    // HeapWalk needs the heap unchanged between its steps, so other threads are held off until the
    // walk ends.
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            ++census.blocks;
            census.bytes += entry.cbData;
        }
    HeapUnlock(heap);
    return census;
}

}  // namespace dlltest
