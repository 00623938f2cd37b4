// What the fuzz targets share: reading one fuzz input as the arguments of a
// call, buffers that hold exactly what a call may touch, and destinations
// with canaries around them.
//
// Sources are copied into allocations of exactly the extent that a call may
// read, so AddressSanitizer reports the first byte read beyond it. Destinations
// sit between canary runs and are prefilled with a byte that the input picks,
// so a write outside the destination's count, or beyond the elements that the
// call reports, shows up as a changed byte.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <memory>
#include <vector>

#include "counting_platform.h"
#include "services/services.h"

namespace fuzz {

// The processor of this input: AVX2, SSE2 only or neither, by its size, so
// that every kernel and the portable loops meet every kind of input without
// a byte of it spent on the choice.
inline void PickProcessor(size_t size) {
    constexpr size_t kProcessors = std::size(countingplatform::kEveryProcessor);
    countingplatform::SetProcessor(countingplatform::kEveryProcessor[size % kProcessors]);
}

[[noreturn]] inline void Fail(const char *file, int line, const char *what) {
    fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
    abort();  // libFuzzer saves the input as a crash artifact
}

#define FUZZ_CHECK(cond)                                      \
    do {                                                      \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond); \
    } while (0)

// The input, read from the front. Past its end every read gives 0, so any
// input, the empty one included, is a complete set of arguments.
class Input {
   public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t Remaining() const { return size_ - pos_; }

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
        return w;
    }

    // A count for a buffer of `room` elements: 0, -1, some other negative
    // value (down to INT32_MIN), exactly `room`, or anything from 0 to `room`.
    int32_t Count(size_t room) {
        switch (Byte() % 8) {
            case 0: return 0;
            case 1: return -1;
            case 2: return static_cast<int32_t>(Word() | 0x80000000u);
            case 3: return static_cast<int32_t>(room);
            default: return static_cast<int32_t>(Word() % (room + 1));
        }
    }

    // A count that may reach far beyond the input: 0, -1, some other negative
    // value, a short length (up to 64), a length within 3 of a multiple of 16
    // or within 8 of a multiple of 256 (where block loops hand over to their
    // tails), or anything up to `max`. Long counts cost the input a few bytes
    // only; Expand fills them.
    int32_t Length(int32_t max) {
        const uint8_t kind = Byte() % 8;
        if (kind == 0) return 0;
        if (kind == 1) return -1;
        if (kind == 2) return static_cast<int32_t>(Word() | 0x80000000u);
        if (kind == 3 || kind == 4) return Byte() % 65;
        if (kind == 7) return static_cast<int32_t>(Word() % static_cast<uint32_t>(max + 1));
        const int32_t step = kind == 5 ? 16 : 256;
        const int32_t reach = kind == 5 ? 3 : 8;
        const int32_t multiple = step * (Byte() % (max / step + 1));
        const int32_t n = multiple + Byte() % (2 * reach + 1) - reach;
        return n < 0 ? 0 : n > max ? max : n;
    }

    // Up to `max` of the remaining bytes, as many as the next byte says.
    std::vector<uint8_t> Bytes(size_t max) {
        size_t n = Byte();
        if (n > max) n = max;
        if (n > size_ - pos_) n = size_ - pos_;
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> out(data_ + pos_, data_ + size_);
        pos_ = size_;
        return out;
    }

   private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// The elements up to and including the first terminator, appending one when
// there is none: the whole extent a NUL-terminated form may read.
template <class T>
std::vector<T> UpToTerminator(const std::vector<T> &v) {
    std::vector<T> out;
    for (T x : v) {
        out.push_back(x);
        if (x == 0) return out;
    }
    out.push_back(0);
    return out;
}

// `length` elements from `seed`, repeated as often as it takes: each repeat
// XORed with its number times `key`, so that a short input gives a long text
// that is not one period over and over (key 0 repeats it exactly). An empty
// seed gives the key's multiples.
template <class T>
std::vector<T> Expand(const std::vector<T> &seed, size_t length, T key) {
    std::vector<T> out(length);
    for (size_t i = 0; i < length; ++i) {
        const size_t round = seed.empty() ? i : i / seed.size();
        const T base = seed.empty() ? T{} : seed[i % seed.size()];
        out[i] = static_cast<T>(base ^ static_cast<T>(round * key));
    }
    return out;
}

// A heap copy of exactly these elements (new T[0] for none), so that any
// access outside them is an AddressSanitizer report.
template <class T>
class Exact {
   public:
    explicit Exact(const std::vector<T> &v) : n_(v.size()), p_(new T[v.size()]) {
        for (size_t i = 0; i < n_; ++i) p_[i] = v[i];
    }
    T *data() const { return p_.get(); }
    size_t size() const { return n_; }
    T operator[](size_t i) const { return p_[i]; }

   private:
    size_t n_;
    std::unique_ptr<T[]> p_;
};

// `room` elements, all set to `fill`, with canaries on both sides.
template <class T>
class Guarded {
   public:
    static constexpr size_t kPad = 16;

    Guarded(size_t room, T fill) : room_(room), fill_(fill), all_(room + 2 * kPad) {
        for (size_t i = 0; i < all_.size(); ++i) all_[i] = i < kPad || i >= kPad + room ? Canary(i) : fill;
    }

    T *data() { return all_.data() + kPad; }
    const T *data() const { return all_.data() + kPad; }
    size_t room() const { return room_; }
    T operator[](size_t i) const { return data()[i]; }

    // The canaries hold, and elements from `used` on still hold the fill.
    bool UntouchedFrom(size_t used) const {
        for (size_t i = 0; i < all_.size(); ++i) {
            const bool pad = i < kPad || i >= kPad + room_;
            if (pad && all_[i] != Canary(i)) return false;
            if (!pad && i - kPad >= used && all_[i] != fill_) return false;
        }
        return true;
    }

   private:
    static T Canary(size_t i) { return static_cast<T>(0x5A ^ (i * 0x3B)); }

    size_t room_;
    T fill_;
    std::vector<T> all_;
};

inline LPSTR Chars(uint8_t *p) { return reinterpret_cast<LPSTR>(p); }
inline LPCSTR Chars(const uint8_t *p) { return reinterpret_cast<LPCSTR>(p); }

}  // namespace fuzz
