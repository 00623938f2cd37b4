// The calls of CharToOemA, OemToCharA, CharToOemBuffA and OemToCharBuffA at
// the edges of their argument conventions, and bytes to OEM and back, as
// tables, with the runners that hold a call against a row. Shared by the
// native tests and the tests of the DLL under Wine; each side brings its
// four functions and its buffers:
//
//   Bytes(n)  n bytes whose end is guarded (a no-access page in the DLL
//             tests, the end of a heap block under ASan), so that touching
//             byte n faults. With n = 0 no byte may be touched at all.
//
// A source holds exactly the bytes that the call may read, its NUL last for
// a string form; a destination exactly the bytes that it may write, so a
// NUL written after a string form's bytes faults too.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "windows_types.h"

namespace oem_cases {

struct Functions {
    decltype(&::CharToOemA) toOem;
    decltype(&::OemToCharA) toAnsi;
    decltype(&::CharToOemBuffA) toOemBuff;
    decltype(&::OemToCharBuffA) toAnsiBuff;
};

enum Direction { kToOem, kToAnsi };
enum Form { kString, kCounted };

enum Buffer {
    kGiven,       // the row's bytes, or for a destination as many as it may write
    kNull,        // a null pointer
    kUnreadable,  // a pointer to no accessible memory at all: the call must not use it
};

constexpr unsigned char kFill = 0xCC;

// A string converted from source to destination; the destination keeps
// its bytes from the source's NUL on.
struct StringCase {
    const char *what;
    Direction direction;
    std::vector<unsigned char> source;  // with its NUL
    std::vector<unsigned char> written;
};

// A call that translates nothing: a count of 0 or less, which succeeds
// whatever the pointers, or a null pointer where a byte would be read or
// written, which fails. Neither buffer may change.
struct NoWorkCase {
    const char *what;
    Direction direction;
    Form form;
    Buffer source;
    std::vector<unsigned char> bytes;  // the given source, with its NUL for the string form
    Buffer destination;
    DWORD count;  // the counted form's
    BOOL result;
};

// A byte to OEM and back, by both forms.
struct RoundTrip {
    unsigned char ansi, oem, back;
};

// clang-format off
inline const std::vector<StringCase> &StringCases() {
    static const std::vector<StringCase> cases = {
        {"ASCII as it is", kToOem, {0x61, 0x62, 0x63, 0}, {0x61, 0x62, 0x63}},
        {"ASCII as it is (to ANSI)", kToAnsi, {0x61, 0x62, 0x63, 0}, {0x61, 0x62, 0x63}},
        {"Cyrillic, and no NUL written", kToOem, {0x61, 0xC0, 0xA8, 0}, {0x61, 0x80, 0xF0}},
        {"Cyrillic, and no NUL written (to ANSI)", kToAnsi, {0x61, 0x80, 0xA8, 0xF0, 0}, {0x61, 0xC0, 0xE8, 0xA8}},
        {"empty string: nothing written", kToOem, {0}, {}},
        {"empty string (to ANSI)", kToAnsi, {0}, {}},
    };
    return cases;
}

inline const std::vector<NoWorkCase> &NoWorkCases() {
    static const std::vector<NoWorkCase> cases = [] {
        const std::vector<unsigned char> ab = {0x61, 0xC0, 0};  // a string, or 3 counted bytes
        std::vector<NoWorkCase> rows;
        for (Direction d : {kToOem, kToAnsi}) {
            rows.insert(rows.end(), {
                {"null source", d, kString, kNull, {}, kGiven, 0, 0},
                {"null source and destination", d, kString, kNull, {}, kNull, 0, 0},
                {"null source, unreadable destination", d, kString, kNull, {}, kUnreadable, 0, 0},
                {"null destination", d, kString, kGiven, ab, kNull, 0, 0},
                {"empty source, null destination: nothing to write", d, kString, kGiven, {0}, kNull, 0, -1},
                {"empty source, unreadable destination", d, kString, kGiven, {0}, kUnreadable, 0, -1},
                {"null source, count 3", d, kCounted, kNull, {}, kGiven, 3, 0},
                {"null destination, count 3", d, kCounted, kGiven, ab, kNull, 3, 0},
                {"null destination, count 1", d, kCounted, kGiven, ab, kNull, 1, 0},
                {"both null, count 1", d, kCounted, kNull, {}, kNull, 1, 0},
            });
            for (DWORD count : {DWORD{0}, DWORD{0xFFFFFFFF}, DWORD{0x80000000}, DWORD{0xFFFFFF00}}) {
                rows.insert(rows.end(), {
                    {"no work", d, kCounted, kGiven, ab, kGiven, count, -1},
                    {"no work, null source", d, kCounted, kNull, {}, kGiven, count, -1},
                    {"no work, null destination", d, kCounted, kGiven, ab, kNull, count, -1},
                    {"no work, both null", d, kCounted, kNull, {}, kNull, count, -1},
                    {"no work, both unreadable", d, kCounted, kUnreadable, {}, kUnreadable, count, -1},
                });
            }
        }
        return rows;
    }();
    return cases;
}

// Values quoted for the two tables: a byte to OEM and back is itself only
// where the second table says so.
inline const std::vector<RoundTrip> &RoundTrips() {
    static const std::vector<RoundTrip> trips = {
        {0xA3, 0x5F, 0x5F}, {0x86, 0xC5, 0x2B}, {0xA7, 0x15, 0xA7}, {0xB9, 0xFC, 0xB9}, {0xA8, 0xF0, 0xA8},
        {0xA0, 0xFF, 0xA0}, {0x88, 0x5F, 0x5F}, {0xA6, 0xB3, 0xA6}, {0xC0, 0x80, 0xC0}, {0xFF, 0xEF, 0xFF},
    };
    return trips;
}

// OEM bytes quoted for the way back, where it is no round trip: OEM byte,
// ANSI byte.
inline const std::vector<std::pair<unsigned char, unsigned char>> &OemBytesBack() {
    static const std::vector<std::pair<unsigned char, unsigned char>> bytes = {
        {0x0F, 0xA4}, {0x14, 0xB6}, {0x15, 0xA7}, {0xC9, 0xE3}, {0xFB, 0x76}, {0xFF, 0xA0},
    };
    return bytes;
}
// clang-format on

// ---- runners ----------------------------------------------------------------

inline const char *Name(Direction d, Form form) {
    if (form == kCounted) return d == kToOem ? "CharToOemBuffA" : "OemToCharBuffA";
    return d == kToOem ? "CharToOemA" : "OemToCharA";
}

template <class Bytes>
void Check(const StringCase &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << Name(c.direction, kString) << ": " << c.what);
    Bytes src(c.source.size()), dst(c.written.size());
    memcpy(src.data(), c.source.data(), c.source.size());
    if (!c.written.empty()) memset(dst.data(), kFill, c.written.size());
    const auto fn = c.direction == kToOem ? f.toOem : f.toAnsi;
    EXPECT_EQ(fn(reinterpret_cast<LPCSTR>(src.data()), reinterpret_cast<LPSTR>(dst.data())), -1);
    EXPECT_EQ(std::vector<unsigned char>(dst.data(), dst.data() + c.written.size()), c.written);
    EXPECT_EQ(std::vector<unsigned char>(src.data(), src.data() + c.source.size()), c.source);
}

template <class Bytes>
void Check(const NoWorkCase &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << Name(c.direction, c.form) << (c.form == kCounted ? "(count " : "")
                                    << (c.form == kCounted ? std::to_string(c.count) + ")" : "") << ": " << c.what);
    const size_t srcSize = c.source == kGiven ? c.bytes.size() : 0;
    const size_t dstSize = c.destination == kGiven ? 4 : 0;
    Bytes src(srcSize), dst(dstSize);
    if (srcSize != 0) memcpy(src.data(), c.bytes.data(), srcSize);
    if (dstSize != 0) memset(dst.data(), kFill, dstSize);
    const LPCSTR s = c.source == kNull ? nullptr : reinterpret_cast<LPCSTR>(src.data());
    const LPSTR d = c.destination == kNull ? nullptr : reinterpret_cast<LPSTR>(dst.data());
    if (c.form == kString)
        EXPECT_EQ((c.direction == kToOem ? f.toOem : f.toAnsi)(s, d), c.result);
    else
        EXPECT_EQ((c.direction == kToOem ? f.toOemBuff : f.toAnsiBuff)(s, d, c.count), c.result);
    EXPECT_EQ(std::vector<unsigned char>(src.data(), src.data() + srcSize),
              std::vector<unsigned char>(c.bytes.begin(), c.bytes.begin() + static_cast<ptrdiff_t>(srcSize)));
    EXPECT_EQ(std::vector<unsigned char>(dst.data(), dst.data() + dstSize), std::vector<unsigned char>(dstSize, kFill));
}

// Both forms, each way: the string form's one byte and NUL, and a
// destination of the one byte that it may write.
template <class Bytes>
void Check(const RoundTrip &c, const Functions &f) {
    SCOPED_TRACE(testing::Message() << "ANSI byte 0x" << std::hex << int{c.ansi});
    Bytes ansi(2), oem(1), oemString(2), back(1);
    ansi.data()[0] = c.ansi;
    ansi.data()[1] = 0;
    ASSERT_EQ(f.toOem(reinterpret_cast<LPCSTR>(ansi.data()), reinterpret_cast<LPSTR>(oem.data())), -1);
    EXPECT_EQ(oem.data()[0], c.oem);
    oemString.data()[0] = oem.data()[0];
    oemString.data()[1] = 0;
    ASSERT_EQ(f.toAnsi(reinterpret_cast<LPCSTR>(oemString.data()), reinterpret_cast<LPSTR>(back.data())), -1);
    EXPECT_EQ(back.data()[0], c.back);

    oem.data()[0] = back.data()[0] = 0;
    ASSERT_EQ(f.toOemBuff(reinterpret_cast<LPCSTR>(ansi.data()), reinterpret_cast<LPSTR>(oem.data()), 1), -1);
    ASSERT_EQ(f.toAnsiBuff(reinterpret_cast<LPCSTR>(oem.data()), reinterpret_cast<LPSTR>(back.data()), 1), -1);
    EXPECT_EQ(oem.data()[0], c.oem);
    EXPECT_EQ(back.data()[0], c.back);
}

template <class Bytes>
void CheckOemBytesBack(const Functions &f) {
    const auto &rows = OemBytesBack();
    Bytes oem(rows.size()), ansi(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) oem.data()[i] = rows[i].first;
    ASSERT_EQ(f.toAnsiBuff(reinterpret_cast<LPCSTR>(oem.data()), reinterpret_cast<LPSTR>(ansi.data()),
                           static_cast<DWORD>(rows.size())),
              -1);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(ansi.data()[i], rows[i].second) << "OEM byte 0x" << std::hex << int{rows[i].first};
}

}  // namespace oem_cases
