// The case and OEM buffers over long inputs, held byte by byte against their
// table: every byte value at every place of a sixteen-byte group, and texts
// of every shape that the benchmark measures, at lengths on and off 256-byte
// blocks and the loops' steps, in place and into a buffer of their own. Shared by the
// native tests and the tests of the DLL; the callable converts n bytes from
// src to dst (which may be the same) and returns whether it reported success.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../bench/text_shapes.h"

namespace byte_map_cases {

// Every byte value at every place of a group: byte (r + q) at place 256q + r.
inline std::vector<unsigned char> EveryByteAtEveryPlace() {
    std::vector<unsigned char> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 256 + i / 256);
    return bytes;
}

// Every byte value at every place of a 256-byte block, with at most 32 bytes
// from 0x80 to 0xBF a block: text that dense in them is handed to the plain
// loop after its first block, so without the limit the others would test
// that loop alone. Block 8q + w holds byte (r + q) at place r, or 'x' where
// that byte lies in 0x80-0xBF and r is outside the w-th 32 places.
inline std::vector<unsigned char> EveryByteAtEveryPlaceSparse() {
    std::vector<unsigned char> bytes(2048 * 256);
    for (size_t block = 0; block < 2048; ++block) {
        const size_t q = block / 8, w = block % 8;
        for (size_t r = 0; r < 256; ++r) {
            const unsigned char b = static_cast<unsigned char>(r + q);
            bytes[256 * block + r] = b >= 0x80 && b <= 0xBF && r / 32 != w ? 'x' : b;
        }
    }
    return bytes;
}

// Blocks of 256 bytes of ASCII, some with a few bytes from 0x80 up among
// them, one to three blocks of each kind in turn: a kernel that takes
// stretches of blocks by what they hold changes its stretch at every kind of
// place. The bytes from 0x80 up go round every value there.
inline std::vector<unsigned char> BlocksOfTwoKinds() {
    std::vector<unsigned char> bytes;
    unsigned high = 0x80;
    for (uint32_t r = 12345, block = 0; block < 400; ++block) {
        r = r * 1103515245u + 12345u;
        const bool plain = (r >> 16) % 3 != 0;
        for (size_t k = 0; k < 256; ++k) bytes.push_back(static_cast<unsigned char>('a' + (k * 7 + block) % 26));
        if (plain) continue;
        for (uint32_t m = 0, count = 1 + (r >> 20) % 3; m < count; ++m) {
            bytes[bytes.size() - 256 + (r >> (4 + 6 * m)) % 256] = static_cast<unsigned char>(high);
            high = high == 0xFF ? 0x80 : high + 1;
        }
    }
    return bytes;
}

inline std::vector<std::vector<unsigned char>> Inputs() {
    std::vector<std::vector<unsigned char>> out;
    out.push_back(EveryByteAtEveryPlace());
    out.push_back(EveryByteAtEveryPlaceSparse());
    out.push_back(BlocksOfTwoKinds());
    using shapes::Language;
    for (Language l :
         {Language::kEnglish, Language::kEstonian, Language::kLatvian, Language::kLithuanian, Language::kRussian}) {
        const std::string text = shapes::RunningText(l, 65536 + 13, 5).bytes;
        out.emplace_back(text.begin(), text.end());
    }
    const std::string random = shapes::RandomBytes(65536 + 13, 5);
    out.emplace_back(random.begin(), random.end());
    return out;
}

inline std::vector<size_t> Lengths(size_t size) {
    std::vector<size_t> out;
    for (size_t n : {size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{271}, size_t{4096}, size_t{4111}, size})
        if (n <= size) out.push_back(n);
    return out;
}

template <class Convert>
void CheckLongBuffers(const unsigned char *table, Convert convert) {
    for (const std::vector<unsigned char> &input : Inputs()) {
        for (size_t n : Lengths(input.size())) {
            for (bool inPlace : {true, false}) {
                SCOPED_TRACE(testing::Message() << n << " bytes" << (inPlace ? ", in place" : ", apart"));
                std::vector<unsigned char> src(input.begin(), input.begin() + static_cast<ptrdiff_t>(n));
                // One byte beyond the count on each side shows a write outside it.
                std::vector<unsigned char> dst(n + 2, 0xA5);
                unsigned char *out = inPlace ? src.data() : dst.data() + 1;
                ASSERT_TRUE(convert(src.data(), out, n));
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(out[i], table[input[i]]) << "byte " << i << " of value " << int{input[i]};
                if (!inPlace) {
                    EXPECT_EQ(dst[0], 0xA5);
                    EXPECT_EQ(dst[n + 1], 0xA5);
                    EXPECT_TRUE(std::equal(src.begin(), src.end(), input.begin())) << "the source changed";
                }
            }
        }
    }
}

}  // namespace byte_map_cases
