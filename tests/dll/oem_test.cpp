// CharToOemA, OemToCharA, CharToOemBuffA and OemToCharBuffA of morvalin.dll
// under Wine, held against the library's two OEM tables, which are linked in
// from their source and checked against the published mappings elsewhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../common/byte_map_cases.h"
#include "../common/oem_cases.h"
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

// The tables that the native tests run too, with buffers that end at a
// no-access page: a read past a source's NUL, a NUL written after a string
// form's bytes, or a touch where no work is due faults.
oem_cases::Functions Functions() {
    return {MORVALIN(CharToOemA), MORVALIN(OemToCharA), MORVALIN(CharToOemBuffA), MORVALIN(OemToCharBuffA)};
}

TEST(OemEdges, StringForms) {
    for (const oem_cases::StringCase &c : oem_cases::StringCases())
        oem_cases::Check<dlltest::GuardedBytes>(c, Functions());
}

TEST(OemEdges, NoWorkAndNullPointers) {
    for (const oem_cases::NoWorkCase &c : oem_cases::NoWorkCases())
        oem_cases::Check<dlltest::GuardedBytes>(c, Functions());
}

TEST(OemRoundTrip, NamedBytes) {
    for (const oem_cases::RoundTrip &c : oem_cases::RoundTrips())
        oem_cases::Check<dlltest::GuardedBytes>(c, Functions());
    oem_cases::CheckOemBytesBack<dlltest::GuardedBytes>(Functions());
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
