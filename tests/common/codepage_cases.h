// The cases of MultiByteToWideChar and WideCharToMultiByte as tables, with the
// runners that hold a call against a row. Shared by the native tests and the
// tests of the DLL under Wine; each side brings its own buffers:
//
//   Bytes(n), Units(n)  n elements whose end is guarded (a no-access page in
//                       the DLL tests, the end of a heap block under ASan), so
//                       that touching element n faults. data() gives them.
//
// Sources hold exactly the elements that the call may read, destinations
// exactly the destination size, and a default character exactly the bytes
// that it is given as, so every read or write past what a call may touch is
// caught, and every element of a destination that should keep its contents
// is compared against the fill.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <climits>
#include <type_traits>
#include <utility>
#include <vector>

namespace codepage_cases {

constexpr uint32_t kCodePageRefusedBeyond32Bits = 1257u + 65536u;  // 1257 in its low 16 bits

enum Pointer {
    kGiven,       // the elements of the row
    kNull,        // a null pointer
    kUnreadable,  // a pointer to no accessible memory at all: the call must not use it
};

// What WideCharToMultiByte is given as lpDefaultChar.
enum DefaultChar {
    kNoDefault,     // null
    kNulDefault,    // the bytes 00
    kStarDefault,   // the bytes 2A 00
    kXYDefault,     // the bytes 78 79, and nothing readable behind them
    kLoneXDefault,  // the byte 78, and nothing readable behind it
    kUnreadableDefault,
};

// What WideCharToMultiByte leaves at lpUsedDefaultChar.
enum Flag {
    kFlagKept,   // the BOOL as it was before the call
    kFlagFalse,  // 0
    kFlagTrue,   // -1, never 1
    kNoFlag,     // lpUsedDefaultChar is null
};

constexpr uint16_t kUnitFill = 0xBEEF;
constexpr unsigned char kByteFill = 0xCD;
constexpr int kFlagBefore = 0x5A5A5A5A;

struct MultiByteCase {
    const char *what;
    uint32_t codePage;
    uint32_t flags;
    Pointer source;
    std::vector<unsigned char> bytes;
    int sourceLength;
    Pointer destination;  // kGiven: a buffer of the destination size, or of none when that is 0 or less
    int destinationSize;
    int result;
    std::vector<uint16_t> written;  // destination units from the start; the rest keep the fill
};

struct WideCharCase {
    const char *what;
    uint32_t codePage;
    uint32_t flags;
    Pointer source;
    std::vector<uint16_t> units;
    int sourceLength;
    Pointer destination;
    int destinationSize;
    DefaultChar defaultChar;
    int result;
    std::vector<unsigned char> written;
    Flag flag;
};

// clang-format off
inline const std::vector<MultiByteCase> &MultiByteCases() {
    static const std::vector<MultiByteCase> cases = {
        {"terminated, code page 0", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 10, 4, {0x61, 0x62, 0x63, 0x0000}},
        {"terminated, code page 1257", 1257, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 10, 4, {0x61, 0x62, 0x63, 0x0000}},
        {"flags are not read", 0, 0xFFFFFFFFu, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 10, 4, {0x61, 0x62, 0x63, 0x0000}},
        {"refused: 1", 1, 0, kUnreadable, {}, -1, kGiven, 10, 0, {}},
        {"refused: 1251", 1251, 0, kUnreadable, {}, -1, kGiven, 10, 0, {}},
        {"refused: 1252", 1252, 0, kUnreadable, {}, -1, kGiven, 10, 0, {}},
        {"refused: 65001", 65001, 0, kUnreadable, {}, -1, kGiven, 10, 0, {}},
        {"refused: 1257 + 65536", kCodePageRefusedBeyond32Bits, 0, kUnreadable, {}, -1, kGiven, 10, 0, {}},
        {"refused: all bits", 0xFFFFFFFFu, 0, kUnreadable, {}, 4, kGiven, 10, 0, {}},
        {"size query, terminated", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 0, 4, {}},
        {"size query, null destination", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kNull, 0, 4, {}},
        {"size query, counted", 0, 0, kGiven, {0x61, 0x00, 0x62, 0x63, 0x64}, 5, kNull, 0, 5, {}},
        {"size query, just the terminator", 0, 0, kGiven, {0x00}, -1, kNull, 0, 1, {}},
        {"too small, terminated", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 2, 2, {0x61, 0x62}},
        {"one short of the terminator", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 3, 3, {0x61, 0x62, 0x63}},
        {"exactly the terminated size", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kGiven, 4, 4, {0x61, 0x62, 0x63, 0x0000}},
        {"too small, counted", 0, 0, kGiven, {0x61, 0x62, 0x63}, 5, kGiven, 3, 3, {0x61, 0x62, 0x63}},
        {"counted, a terminator inside", 0, 0, kGiven, {0x61, 0x00, 0x62}, 3, kGiven, 10, 3, {0x61, 0x0000, 0x62}},
        {"counted, stops at its length", 0, 0, kGiven, {0x61, 0x62}, 2, kGiven, 10, 2, {0x61, 0x62}},
        {"source length 0", 0, 0, kUnreadable, {}, 0, kGiven, 10, 0, {}},
        {"source length -2", 0, 0, kUnreadable, {}, -2, kGiven, 10, 0, {}},
        {"source length INT_MIN", 0, 0, kUnreadable, {}, INT_MIN, kGiven, 10, 0, {}},
        {"destination size -1", 0, 0, kUnreadable, {}, -1, kGiven, -1, 0, {}},
        {"destination size INT_MIN", 0, 0, kUnreadable, {}, 3, kGiven, INT_MIN, 0, {}},
        {"upper half", 0, 0, kGiven, {0x80, 0xA1, 0xA5, 0xD7, 0xD5, 0xFF}, 6, kGiven, 10, 6,
         {0x20AC, 0xF8FC, 0xF8FD, 0x00D7, 0x00D5, 0x02D9}},
        // Null where the loop has elements to handle: nothing is converted.
        {"null source, terminated", 0, 0, kNull, {}, -1, kGiven, 10, 0, {}},
        {"null source, counted", 0, 0, kNull, {}, 3, kGiven, 10, 0, {}},
        {"null source, size query", 0, 0, kNull, {}, 3, kNull, 0, 0, {}},
        {"null destination of size 4", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x00}, -1, kNull, 4, 0, {}},
        {"null source, nothing to do", 0, 0, kNull, {}, 0, kNull, 0, 0, {}},
    };
    return cases;
}
// clang-format on

// clang-format off
inline const std::vector<WideCharCase> &WideCharCases() {
    static const std::vector<WideCharCase> cases = {
        {"terminated, code page 0", 0, 0, kGiven, {0x61, 0x62, 0x63, 0x0000}, -1, kGiven, 10, kNoDefault, 4,
         {0x61, 0x62, 0x63, 0x00}, kFlagFalse},
        {"terminated, code page 1257", 1257, 0, kGiven, {0x61, 0x62, 0x63, 0x0000}, -1, kGiven, 10, kNoDefault, 4,
         {0x61, 0x62, 0x63, 0x00}, kFlagFalse},
        {"flags are not read", 0, 0xFFFFFFFFu, kGiven, {0x61, 0x0410, 0x0000}, -1, kGiven, 10, kNoDefault, 3,
         {0x61, 0x3F, 0x00}, kFlagTrue},
        {"units with bytes", 0, 0, kGiven, {0x20AC, 0xF8FC, 0xF8FD, 0x0081, 0x00D7, 0x02D9}, 6, kGiven, 10,
         kUnreadableDefault, 6, {0x80, 0xA1, 0xA5, 0x81, 0xD7, 0xFF}, kFlagFalse},
        {"units without bytes", 0, 0, kGiven, {0x00A1, 0x00A5, 0x0080, 0x0410, 0xFFFD}, 5, kGiven, 10, kNoDefault, 5,
         {0x3F, 0x3F, 0x3F, 0x3F, 0x3F}, kFlagTrue},
        {"one unit without a byte among others", 0, 0, kGiven, {0x61, 0x0410, 0x62}, 3, kGiven, 3, kNoDefault, 3,
         {0x61, 0x3F, 0x62}, kFlagTrue},
        {"default 2A 00", 0, 0, kGiven, {0x61, 0x0410}, 2, kGiven, 2, kStarDefault, 2, {0x61, 0x2A}, kFlagTrue},
        {"default 78 79: its first byte", 0, 0, kGiven, {0x0410, 0x61}, 2, kGiven, 2, kXYDefault, 2, {0x78, 0x61},
         kFlagTrue},
        {"default 78 alone: only one byte read", 0, 0, kGiven, {0x0410, 0x0411}, 2, kGiven, 2, kLoneXDefault, 2,
         {0x78, 0x78}, kFlagTrue},
        {"default 00: the question mark", 0, 0, kGiven, {0x0410}, 1, kGiven, 1, kNulDefault, 1, {0x3F}, kFlagTrue},
        {"a default is no terminator", 0, 0, kGiven, {0x0410, 0x0000}, -1, kGiven, 10, kStarDefault, 2, {0x2A, 0x00},
         kFlagTrue},
        {"surrogate pair", 0, 0, kGiven, {0xD83D, 0xDE00}, 2, kGiven, 10, kNoDefault, 2, {0x3F, 0x3F}, kFlagTrue},
        {"no flag pointer", 0, 0, kGiven, {0x0410, 0x0000}, -1, kGiven, 10, kNoDefault, 2, {0x3F, 0x00}, kNoFlag},
        {"refused: 1", 1, 0, kUnreadable, {}, -1, kGiven, 10, kUnreadableDefault, 0, {}, kFlagKept},
        {"refused: 1251", 1251, 0, kUnreadable, {}, -1, kGiven, 10, kUnreadableDefault, 0, {}, kFlagKept},
        {"refused: 1252", 1252, 0, kUnreadable, {}, -1, kGiven, 10, kUnreadableDefault, 0, {}, kFlagKept},
        {"refused: 65001", 65001, 0, kUnreadable, {}, -1, kGiven, 10, kUnreadableDefault, 0, {}, kFlagKept},
        {"refused: 1257 + 65536", kCodePageRefusedBeyond32Bits, 0, kUnreadable, {}, 3, kGiven, 10,
         kUnreadableDefault, 0, {}, kFlagKept},
        {"size query looks nothing up", 0, 0, kGiven, {0x61, 0x0410, 0x0000}, -1, kGiven, 0, kUnreadableDefault, 3,
         {}, kFlagFalse},
        {"size query, counted", 0, 0, kGiven, {0x0410, 0x0000, 0x0411}, 3, kNull, 0, kUnreadableDefault, 3, {},
         kFlagFalse},
        {"too small: the rest is not looked up", 0, 0, kGiven, {0x61, 0x62, 0x0410, 0x0000}, -1, kGiven, 2,
         kUnreadableDefault, 2, {0x61, 0x62}, kFlagFalse},
        {"too small, counted", 0, 0, kGiven, {0x61, 0x62, 0x63}, 4, kGiven, 3, kNoDefault, 3, {0x61, 0x62, 0x63},
         kFlagFalse},
        {"counted, a terminator inside", 0, 0, kGiven, {0x61, 0x0000, 0x0410}, 3, kGiven, 10, kNoDefault, 3,
         {0x61, 0x00, 0x3F}, kFlagTrue},
        {"source length 0", 0, 0, kUnreadable, {}, 0, kGiven, 10, kUnreadableDefault, 0, {}, kFlagFalse},
        {"source length -2", 0, 0, kUnreadable, {}, -2, kGiven, 10, kUnreadableDefault, 0, {}, kFlagFalse},
        {"source length INT_MIN", 0, 0, kUnreadable, {}, INT_MIN, kGiven, 10, kUnreadableDefault, 0, {},
         kFlagFalse},
        {"destination size -1", 0, 0, kUnreadable, {}, -1, kGiven, -1, kUnreadableDefault, 0, {}, kFlagFalse},
        {"destination size INT_MIN", 0, 0, kUnreadable, {}, 2, kGiven, INT_MIN, kUnreadableDefault, 0, {},
         kFlagFalse},
        // Null where the loop has elements to handle: nothing is converted, and
        // the flag is stored as on every accepted call.
        {"null source, terminated", 0, 0, kNull, {}, -1, kGiven, 10, kNoDefault, 0, {}, kFlagFalse},
        {"null source, counted", 0, 0, kNull, {}, 2, kGiven, 10, kNoDefault, 0, {}, kFlagFalse},
        {"null source, size query", 0, 0, kNull, {}, 2, kNull, 0, kNoDefault, 0, {}, kFlagFalse},
        {"null destination of size 4", 0, 0, kGiven, {0x61, 0x0410, 0x0000}, -1, kNull, 4, kUnreadableDefault, 0,
         {}, kFlagFalse},
    };
    return cases;
}
// clang-format on

// ---- runners ----------------------------------------------------------------

template <class Bytes, class Units, class Convert>
void Check(const MultiByteCase &c, Convert convert) {
    SCOPED_TRACE(c.what);
    using Unit = std::remove_pointer_t<decltype(std::declval<Units &>().data())>;
    Bytes source(c.source == kGiven ? c.bytes.size() : 0);
    for (size_t i = 0; i < c.bytes.size(); ++i) source.data()[i] = c.bytes[i];
    const size_t size = c.destinationSize > 0 ? static_cast<size_t>(c.destinationSize) : 0;
    Units destination(size);
    for (size_t i = 0; i < size; ++i) destination.data()[i] = static_cast<Unit>(kUnitFill);

    const char *src = c.source == kNull ? nullptr : reinterpret_cast<const char *>(source.data());
    Unit *dst = c.destination == kNull ? nullptr : destination.data();
    EXPECT_EQ(convert(c.codePage, c.flags, src, c.sourceLength, dst, c.destinationSize), c.result);
    for (size_t i = 0; i < size; ++i) {
        const uint16_t expected = i < c.written.size() ? c.written[i] : kUnitFill;
        EXPECT_EQ(static_cast<uint16_t>(destination.data()[i]), expected) << "destination unit " << i;
    }
}

template <class Bytes, class Units, class Convert>
void Check(const WideCharCase &c, Convert convert) {
    SCOPED_TRACE(c.what);
    using Unit = std::remove_pointer_t<decltype(std::declval<Units &>().data())>;
    Units source(c.source == kGiven ? c.units.size() : 0);
    for (size_t i = 0; i < c.units.size(); ++i) source.data()[i] = static_cast<Unit>(c.units[i]);
    const size_t size = c.destinationSize > 0 ? static_cast<size_t>(c.destinationSize) : 0;
    Bytes destination(size);
    for (size_t i = 0; i < size; ++i) destination.data()[i] = kByteFill;

    static const std::vector<unsigned char> kDefaultBytes[] = {{}, {0x00}, {0x2A, 0x00}, {0x78, 0x79}, {0x78}, {}};
    const std::vector<unsigned char> &defaultBytes = kDefaultBytes[c.defaultChar];
    Bytes defaultChar(defaultBytes.size());
    for (size_t i = 0; i < defaultBytes.size(); ++i) defaultChar.data()[i] = defaultBytes[i];

    const Unit *src = c.source == kNull ? nullptr : source.data();
    char *dst = c.destination == kNull ? nullptr : reinterpret_cast<char *>(destination.data());
    const char *def = c.defaultChar == kNoDefault ? nullptr : reinterpret_cast<const char *>(defaultChar.data());
    int flag = kFlagBefore;
    EXPECT_EQ(convert(c.codePage, c.flags, src, c.sourceLength, dst, c.destinationSize, def,
                      c.flag == kNoFlag ? nullptr : &flag),
              c.result);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char expected = i < c.written.size() ? c.written[i] : kByteFill;
        EXPECT_EQ(destination.data()[i], expected) << "destination byte " << i;
    }
    const int expectedFlag = c.flag == kFlagTrue ? -1 : c.flag == kFlagFalse ? 0 : kFlagBefore;
    EXPECT_EQ(flag, expectedFlag) << "lpUsedDefaultChar";
}

// ---- the plain reverse lookup -----------------------------------------------

// The byte for unit by the letter of the rule: the first table entry, searched
// from 0 upward, that holds it. False when none does.
template <class Table>
bool PlainReverseLookup(const Table &ansiToUnicode, uint16_t unit, unsigned char &byte) {
    for (int b = 0; b < 256; ++b) {
        if (ansiToUnicode[b] == unit) {
            byte = static_cast<unsigned char>(b);
            return true;
        }
    }
    return false;
}

// Every one of the 65536 units, all in one counted call and then each alone,
// comes out as the plain search of `ansiToUnicode` gives it, or as the default
// '*' without a byte; the flag says whether a default was used. Exactly 256
// units have a byte.
template <class Bytes, class Units, class Table, class Convert>
void CheckEveryUnitAgainstThePlainSearch(const Table &ansiToUnicode, Convert toBytes) {
    using Unit = std::remove_pointer_t<decltype(std::declval<Units &>().data())>;
    Units units(65536);
    for (size_t u = 0; u < 65536; ++u) units.data()[u] = static_cast<Unit>(u);
    Bytes bytes(65536);
    const char star = '*';
    int flag = 0;
    ASSERT_EQ(toBytes(0, 0, units.data(), 65536, reinterpret_cast<char *>(bytes.data()), 65536, &star, &flag), 65536);
    EXPECT_EQ(flag, -1);
    int withByte = 0;
    for (unsigned u = 0; u < 65536; ++u) {
        unsigned char expected = '*';
        const bool found = PlainReverseLookup(ansiToUnicode, static_cast<uint16_t>(u), expected);
        withByte += found;
        ASSERT_EQ(bytes.data()[u], expected) << "unit " << u;
        // Each unit alone: the flag says whether it had a byte.
        const Unit unit = static_cast<Unit>(u);
        char one = 0;
        flag = 1;
        ASSERT_EQ(toBytes(1257, 0, &unit, 1, &one, 1, &star, &flag), 1);
        ASSERT_EQ(static_cast<unsigned char>(one), expected) << "unit " << u;
        ASSERT_EQ(flag, found ? 0 : -1) << "unit " << u;
    }
    EXPECT_EQ(withByte, 256);
}

// The 12 bytes that code page 1257 leaves unassigned, and the units that our
// table gives them.
inline const std::vector<std::pair<unsigned char, uint16_t>> &UnassignedBytes() {
    static const std::vector<std::pair<unsigned char, uint16_t>> bytes = {
        {0x81, 0x0081}, {0x83, 0x0083}, {0x88, 0x0088}, {0x8A, 0x008A}, {0x8C, 0x008C}, {0x90, 0x0090},
        {0x98, 0x0098}, {0x9A, 0x009A}, {0x9C, 0x009C}, {0x9F, 0x009F}, {0xA1, 0xF8FC}, {0xA5, 0xF8FD},
    };
    return bytes;
}

}  // namespace codepage_cases
