// Bytes that end exactly where a no-access page begins (mmap and PROT_NONE),
// so that reading one byte past them faults, sanitizer or not: for the
// kernels that the sanitizers are told not to watch.
#pragma once

#include <stddef.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace unittest {

class GuardedBytes {
   public:
    explicit GuardedBytes(size_t size) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        readable_ = (size + page - 1) / page * page;
        mapped_ = readable_ + page;
        void *base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) abort();
        base_ = static_cast<unsigned char *>(base);
        if (mprotect(base_ + readable_, page, PROT_NONE) != 0) abort();
    }
    ~GuardedBytes() { munmap(base_, mapped_); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

    unsigned char *data() const { return base_ + readable_ - size_; }
    size_t size() const { return size_; }

   private:
    size_t size_;
    size_t readable_ = 0;
    size_t mapped_ = 0;
    unsigned char *base_ = nullptr;
};

}  // namespace unittest
