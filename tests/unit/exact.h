// Exactly n elements on the heap, so that ASan reports any access past them;
// with n = 0 no access at all is allowed. The native side's buffers for the
// tables of tests/common.
#pragma once

#include <stddef.h>

#include <memory>

template <class T>
struct Exact {
    explicit Exact(size_t n) : storage(new T[n]) {}
    T *data() const { return storage.get(); }
    std::unique_ptr<T[]> storage;
};
using ExactBytes = Exact<unsigned char>;
