// CharToOemA, OemToCharA, CharToOemBuffA and OemToCharBuffA of morvalin.dll
// under Wine, held against the library's two OEM tables, which are linked in
// from their source and checked against the published mappings elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../common/byte_map_cases.h"
#include "data/char_tables.h"
#include "dll_support.h"

namespace {

constexpr unsigned char kUntouched = 0xCC;

using StringForm = BOOL(WINAPI *)(LPCSTR, LPSTR);
using CountedForm = BOOL(WINAPI *)(LPCSTR, LPSTR, DWORD);

struct Direction {
    const char *name;
    StringForm string;
    CountedForm counted;
    const unsigned char *table;
};

Direction ToOem() { return {"to OEM", MORVALIN(CharToOemA), MORVALIN(CharToOemBuffA), morvalin::AnsiToOemTable}; }
Direction ToAnsi() { return {"to ANSI", MORVALIN(OemToCharA), MORVALIN(OemToCharBuffA), morvalin::OemToAnsiTable}; }

LPCSTR C(const unsigned char *p) { return reinterpret_cast<LPCSTR>(p); }
LPSTR S(unsigned char *p) { return reinterpret_cast<LPSTR>(p); }

bool AllUntouched(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != kUntouched) return false;
    return true;
}

}  // namespace

// Every non-NUL byte at once, source and destination each ending at a
// no-access page: a read past the source's NUL or a NUL written after the
// 255 bytes faults.
TEST(OemStringForm, EveryByteThroughTheTable) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        dlltest::GuardedBytes src(256);
        for (int i = 0; i < 255; ++i) src.data()[i] = static_cast<unsigned char>(i + 1);
        src.data()[255] = 0;
        dlltest::GuardedBytes dst(255);
        std::memset(dst.data(), kUntouched, dst.size());
        ASSERT_EQ(d.string(src.chars(), dst.chars()), -1);
        for (int b = 1; b < 256; ++b) EXPECT_EQ(dst.data()[b - 1], d.table[b]) << "byte " << b;
    }
}

// The destination gains no NUL: from the source's NUL on it keeps its bytes.
TEST(OemStringForm, WritesNoTerminator) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        unsigned char dst[8];
        std::memset(dst, 'X', sizeof dst);
        ASSERT_EQ(d.string("abc", S(dst)), -1);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), sizeof dst), "abcXXXXX");

        std::memset(dst, kUntouched, sizeof dst);
        const unsigned char src[] = {0xC0, 0xA8, 0x00, 0xC1, 0x00};  // bytes after the NUL are not read
        ASSERT_EQ(d.string(C(src), S(dst)), -1);
        EXPECT_EQ(dst[0], d.table[0xC0]);
        EXPECT_EQ(dst[1], d.table[0xA8]);
        EXPECT_TRUE(AllUntouched(dst + 2, sizeof dst - 2));

        std::memset(dst, kUntouched, sizeof dst);
        ASSERT_EQ(d.string("", S(dst)), -1);
        EXPECT_TRUE(AllUntouched(dst, sizeof dst));
    }
}

// The count alone bounds the work: all 256 values, the NUL first among them.
TEST(OemCountedForm, EveryByteThroughTheTable) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        dlltest::GuardedBytes src(256);
        for (int i = 0; i < 256; ++i) src.data()[i] = static_cast<unsigned char>(i);
        dlltest::GuardedBytes dst(256);
        std::memset(dst.data(), kUntouched, dst.size());
        ASSERT_EQ(d.counted(src.chars(), dst.chars(), 256), -1);
        for (int b = 0; b < 256; ++b) EXPECT_EQ(dst.data()[b], d.table[b]) << "byte " << b;
    }
}

TEST(OemCountedForm, TranslatesNulsAndStopsAtTheCount) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        const unsigned char src[] = {0x61, 0x00, 0xC0, 0xA8, 0x00, 0xE0, 0xF0};
        unsigned char dst[10];
        std::memset(dst, kUntouched, sizeof dst);
        ASSERT_EQ(d.counted(C(src), S(dst), 6), -1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], d.table[src[i]]) << i;
        EXPECT_TRUE(AllUntouched(dst + 6, sizeof dst - 6));
    }
}

// Counts of 0 or less do nothing and still succeed, whatever the pointers.
TEST(OemCountedForm, CountsOfZeroOrLessDoNothing) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        for (DWORD count : {DWORD{0}, DWORD{0xFFFFFFFF}, DWORD{0x80000000}, DWORD{0xFFFFFF00}}) {
            SCOPED_TRACE(count);
            EXPECT_EQ(d.counted(nullptr, nullptr, count), -1);
            unsigned char src[4] = {0xC0, 0xC1, 0xC2, 0xC3};
            unsigned char dst[4];
            std::memset(dst, kUntouched, sizeof dst);
            EXPECT_EQ(d.counted(C(src), nullptr, count), -1);
            EXPECT_EQ(d.counted(nullptr, S(dst), count), -1);
            EXPECT_EQ(d.counted(C(src), S(dst), count), -1);
            EXPECT_TRUE(AllUntouched(dst, sizeof dst));
            EXPECT_EQ(src[0], 0xC0);
        }
    }
}

// Source and destination at one address: byte i is read before it is written,
// and the string form leaves the string's own NUL in place.
TEST(OemInPlace, BothFormsBothDirections) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        unsigned char buf[257];
        for (int i = 0; i < 255; ++i) buf[i] = static_cast<unsigned char>(i + 1);
        buf[255] = 0;
        buf[256] = kUntouched;
        ASSERT_EQ(d.string(C(buf), S(buf)), -1);
        for (int b = 1; b < 256; ++b) EXPECT_EQ(buf[b - 1], d.table[b]) << "byte " << b;
        EXPECT_EQ(buf[255], 0);
        EXPECT_EQ(buf[256], kUntouched);

        for (int i = 0; i < 256; ++i) buf[i] = static_cast<unsigned char>(i);
        ASSERT_EQ(d.counted(C(buf), S(buf), 256), -1);
        for (int b = 0; b < 256; ++b) EXPECT_EQ(buf[b], d.table[b]) << "byte " << b;
        EXPECT_EQ(buf[256], kUntouched);
    }
}

// Values quoted for the two tables, beside the tables themselves: a byte to
// OEM and back is itself only where the second table says so.
TEST(OemRoundTrip, NamedBytes) {
    struct Case {
        unsigned char ansi, oem, back;
    };
    const Case cases[] = {{0xA3, 0x5F, 0x5F}, {0x86, 0xC5, 0x2B}, {0xA7, 0x15, 0xA7}, {0xB9, 0xFC, 0xB9},
                          {0xA8, 0xF0, 0xA8}, {0xA0, 0xFF, 0xA0}, {0x88, 0x5F, 0x5F}, {0xA6, 0xB3, 0xA6},
                          {0xC0, 0x80, 0xC0}, {0xFF, 0xEF, 0xFF}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ansi));
        const char src[2] = {static_cast<char>(c.ansi), 0};
        char oem[2] = {'X', 'X'};
        char back[2] = {'X', 'X'};
        ASSERT_EQ(MORVALIN(CharToOemA)(src, oem), -1);
        EXPECT_EQ(static_cast<unsigned char>(oem[0]), c.oem);
        EXPECT_EQ(oem[1], 'X');  // the string form writes no NUL, so one is put there for the way back
        oem[1] = 0;
        ASSERT_EQ(MORVALIN(OemToCharA)(oem, back), -1);
        EXPECT_EQ(static_cast<unsigned char>(back[0]), c.back);
        EXPECT_EQ(back[1], 'X');

        char oemBuff = 0, backBuff = 0;
        ASSERT_EQ(MORVALIN(CharToOemBuffA)(src, &oemBuff, 1), -1);
        ASSERT_EQ(MORVALIN(OemToCharBuffA)(&oemBuff, &backBuff, 1), -1);
        EXPECT_EQ(static_cast<unsigned char>(oemBuff), c.oem);
        EXPECT_EQ(static_cast<unsigned char>(backBuff), c.back);
    }
    // OEM bytes quoted for the way back.
    const unsigned char oem[] = {0x0F, 0x14, 0x15, 0xC9, 0xFB, 0xFF};
    const unsigned char ansi[] = {0xA4, 0xB6, 0xA7, 0xE3, 0x76, 0xA0};
    unsigned char out[sizeof oem];
    ASSERT_EQ(MORVALIN(OemToCharBuffA)(C(oem), S(out), sizeof oem), -1);
    for (size_t i = 0; i < sizeof oem; ++i) EXPECT_EQ(out[i], ansi[i]) << i;
}

// A null pointer where a byte would be read or written translates nothing and
// gives 0 instead of a fault; where no byte is to be written, the string form
// succeeds as for any empty string.
TEST(OemNullPointers, FailWithoutTouchingTheOtherBuffer) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        unsigned char dst[4];
        std::memset(dst, kUntouched, sizeof dst);
        EXPECT_EQ(d.string(nullptr, S(dst)), 0);
        EXPECT_EQ(d.string(nullptr, nullptr), 0);
        EXPECT_EQ(d.string("ab", nullptr), 0);
        EXPECT_EQ(d.string("", nullptr), -1);
        EXPECT_EQ(d.counted(nullptr, S(dst), 3), 0);
        EXPECT_EQ(d.counted("ab", nullptr, 3), 0);
        EXPECT_EQ(d.counted(nullptr, nullptr, 1), 0);
        EXPECT_TRUE(AllUntouched(dst, sizeof dst));
    }
}

// Long buffers of every shape, in place and apart: every byte as the table
// gives it.
TEST(OemCountedForm, LongBuffersFollowTheTables) {
    for (const Direction &d : {ToOem(), ToAnsi()}) {
        SCOPED_TRACE(d.name);
        byte_map_cases::CheckLongBuffers(d.table, [&](unsigned char *src, unsigned char *dst, size_t n) {
            return d.counted(reinterpret_cast<const char *>(src), reinterpret_cast<char *>(dst),
                             static_cast<DWORD>(n)) != 0;
        });
    }
}
