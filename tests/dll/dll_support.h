// Loading morvalin.dll and binding its exports the way a host does: by name,
// through a pointer of the function's Windows declaration.
#pragma once

#include <windows.h>

namespace dlltest {

// The DLL, loaded once for the test program from the program's own folder.
HMODULE Library();

// The export of that name, or null.
FARPROC Export(const char *name);

template <class F>
F Bind(const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void *>(Export(name)));
}

// Bytes that end exactly where a no-access page begins: reading or writing one
// byte past the end faults. The storage is freed with the object.
struct GuardedBytes {
    explicit GuardedBytes(size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    unsigned char *data() const { return begin_; }
    char *chars() const { return reinterpret_cast<char *>(begin_); }
    size_t size() const { return size_; }
    unsigned char *end() const { return begin_ + size_; }

   private:
    void *base_ = nullptr;
    unsigned char *begin_ = nullptr;
    size_t size_ = 0;
};

// The same for UTF-16 units: the last unit ends at the no-access page.
struct GuardedUnits {
    explicit GuardedUnits(size_t count) : bytes_(count * sizeof(WCHAR)) {}
    WCHAR *data() const { return reinterpret_cast<WCHAR *>(bytes_.data()); }
    size_t size() const { return bytes_.size() / sizeof(WCHAR); }

   private:
    GuardedBytes bytes_;
};

// The blocks in use in the process heap, which the DLL takes the reverse
// map's storage from.
struct Census {
    size_t blocks = 0;
    size_t bytes = 0;
};
Census ProcessHeap();

}  // namespace dlltest

// MORVALIN(CharUpperA) is morvalin.dll's CharUpperA, typed as <windows.h>
// declares the system's CharUpperA.
#define MORVALIN(name) (::dlltest::Bind<decltype(&::name)>(#name))
