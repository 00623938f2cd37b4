// The calls of CharLowerA, CharUpperA, CharLowerBuffA and CharUpperBuffA at
// the edges of their argument conventions, as tables, with the runners that
// hold a call against a row. Shared by the native tests and the tests of the
// DLL under Wine; each side brings its four functions and its buffers:
//
//   Bytes(n)  n bytes whose end is guarded (a no-access page in the DLL
//             tests, the end of a heap block under ASan), so that touching
//             byte n faults. With n = 0 no byte may be touched at all.
//
// A string fills its buffer exactly, its NUL last; a counted buffer holds
// exactly the row's bytes, which may be more than the count.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "windows_types.h"

namespace case_cases {

struct Functions {
    decltype(&::CharLowerA) lower;
    decltype(&::CharUpperA) upper;
    decltype(&::CharLowerBuffA) lowerBuff;
    decltype(&::CharUpperBuffA) upperBuff;
};

enum Direction { kLower, kUpper };

enum Buffer {
    kGiven,       // the row's bytes
    kNull,        // a null pointer
    kUnreadable,  // a pointer to no accessible memory at all: the call must not use it
};

// A value below 256 given where a string may be: a character, converted and
// returned as a value.
struct CharacterCase {
    const char *what;
    Direction direction;
    uint32_t value;
    uint32_t result;
};

// A string converted in place up to its NUL; the result is its address.
struct StringCase {
    const char *what;
    Direction direction;
    std::vector<unsigned char> before, after;
};

struct BufferCase {
    const char *what;
    Direction direction;
    Buffer buffer;
    DWORD count;
    std::vector<unsigned char> before, after;
    DWORD result;
};

// clang-format off
inline const std::vector<CharacterCase> &CharacterCases() {
    static const std::vector<CharacterCase> cases = {
        // Were a value below 256 read as an address, the null page would fault.
        {"0 is the character NUL, not a null string", kLower, 0, 0},
        {"0 is the character NUL (upper)", kUpper, 0, 0},
        {"a becomes A, the bits above zero", kUpper, 0x61, 0x41},
        {"A becomes a", kLower, 0x41, 0x61},
        {"255 is still a character", kUpper, 0xFF, 0xDF},
        {"0xDF becomes 0xFF", kLower, 0xDF, 0xFF},
        {"a non-letter character comes back as it is", kUpper, 0x35, 0x35},
        {"micro sign has no capital here", kUpper, 0xB5, 0xB5},
    };
    return cases;
}

inline const std::vector<StringCase> &StringCases() {
    static const std::vector<StringCase> cases = {
        {"ABC in place", kLower, {0x41, 0x42, 0x43, 0}, {0x61, 0x62, 0x63, 0}},
        {"Cyrillic and Latin mixed", kUpper, {0xE0, 0x61, 0xFF, 0xB8, 0xB5, 0x31, 0}, {0xC0, 0x41, 0xDF, 0xA8, 0xB5, 0x31, 0}},
        {"empty string: nothing written", kLower, {0}, {0}},
        {"empty string (upper)", kUpper, {0}, {0}},
        {"stops at the first NUL", kUpper, {0x61, 0, 0x62, 0}, {0x41, 0, 0x62, 0}},
        {"stops at the first NUL (lower)", kLower, {0x41, 0, 0x42, 0}, {0x61, 0, 0x42, 0}},
    };
    return cases;
}

// The count bounds the work alone and comes back as passed; one of 0 or less
// is no work, whatever the pointer. A null buffer with a positive count
// converts nothing and gives 0.
inline const std::vector<BufferCase> &BufferCases() {
    static const std::vector<BufferCase> cases = [] {
        std::vector<BufferCase> rows = {
            {"NULs do not end a counted conversion", kUpper, kGiven, 3, {0x61, 0, 0x62}, {0x41, 0, 0x42}, 3},
            {"bytes beyond a NUL up to the count", kLower, kGiven, 5, {0x41, 0, 0, 0xC0, 0x5A}, {0x61, 0, 0, 0xE0, 0x7A}, 5},
            {"only count bytes", kUpper, kGiven, 2, {0x61, 0x62, 0x63}, {0x41, 0x42, 0x63}, 2},
            {"only count bytes (lower)", kLower, kGiven, 2, {0x41, 0x42, 0x43}, {0x61, 0x62, 0x43}, 2},
            {"positive count, null buffer: nothing converted", kLower, kNull, 4, {}, {}, 0},
            {"positive count, null buffer (upper)", kUpper, kNull, 1, {}, {}, 0},
            {"the largest count, null buffer", kLower, kNull, 0x7FFFFFFF, {}, {}, 0},
        };
        for (DWORD count : {DWORD{0}, DWORD{0xFFFFFFFF}, DWORD{0x80000000}}) {
            for (Direction direction : {kLower, kUpper}) {
                rows.push_back({"no work: the buffer keeps its bytes", direction, kGiven, count, {0x41, 0x61}, {0x41, 0x61}, count});
                rows.push_back({"no work: a null buffer", direction, kNull, count, {}, {}, count});
                rows.push_back({"no work: a buffer of no bytes", direction, kUnreadable, count, {}, {}, count});
            }
        }
        return rows;
    }();
    return cases;
}
// clang-format on

// ---- runners ----------------------------------------------------------------

inline const char *Name(Direction d, bool counted) {
    if (counted) return d == kLower ? "CharLowerBuffA" : "CharUpperBuffA";
    return d == kLower ? "CharLowerA" : "CharUpperA";
}

inline void Check(const CharacterCase &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << Name(c.direction, false) << ": " << c.what);
    const auto fn = c.direction == kLower ? f.lower : f.upper;
    const LPSTR result = fn(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(c.value)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result), uintptr_t{c.result});
}

template <class Bytes>
void Check(const StringCase &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << Name(c.direction, false) << ": " << c.what);
    Bytes buffer(c.before.size());
    memcpy(buffer.data(), c.before.data(), c.before.size());
    const LPSTR s = reinterpret_cast<LPSTR>(buffer.data());
    EXPECT_EQ((c.direction == kLower ? f.lower : f.upper)(s), s);
    EXPECT_EQ(std::vector<unsigned char>(buffer.data(), buffer.data() + c.before.size()), c.after);
}

template <class Bytes>
void Check(const BufferCase &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << Name(c.direction, true) << "(" << c.count << "): " << c.what);
    const size_t size = c.buffer == kGiven ? c.before.size() : 0;
    Bytes buffer(size);
    if (size != 0) memcpy(buffer.data(), c.before.data(), size);
    const LPSTR p = c.buffer == kNull ? nullptr : reinterpret_cast<LPSTR>(buffer.data());
    EXPECT_EQ((c.direction == kLower ? f.lowerBuff : f.upperBuff)(p, c.count), c.result);
    EXPECT_EQ(std::vector<unsigned char>(buffer.data(), buffer.data() + size), c.after);
}

}  // namespace case_cases
