// The seven case services of the real DLL, for every byte value and at the
// edges of their argument conventions. The conversions are held against the
// case tables, which the native tests hold against code page 1251 and
// Unicode case data; the classification against that data itself.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/case_cases.h"
#include "../common/letter_cases.h"
#include "data/char_tables.h"
#include "dll_support.h"
#include "unicode_letter_cases.h"

namespace {

using morvalin::LowerTable;
using morvalin::UpperTable;

// The same services seen with 32-bit integer arguments, which is what the
// stdcall ABI passes for CHAR and for a character given to CharLowerA: this
// lets a test set the bits above the low byte.
using ValueFn = DWORD(WINAPI *)(DWORD);

ValueFn AsValueFn(const char *name) { return dlltest::Bind<ValueFn>(name); }

uint32_t Bits(LPSTR p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
LPSTR AsArg(uint32_t v) { return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(v)); }

// ---------------------------------------------------------------------------
// Every byte value through every service.

TEST(CaseAllBytes, CharacterForms) {
    auto lower = MORVALIN(CharLowerA);
    auto upper = MORVALIN(CharUpperA);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    for (uint32_t b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Bits(lower(AsArg(b))), LowerTable[b]);
        EXPECT_EQ(Bits(upper(AsArg(b))), UpperTable[b]);
    }
}

TEST(CaseAllBytes, StringForms) {
    auto lower = MORVALIN(CharLowerA);
    auto upper = MORVALIN(CharUpperA);
    // Bytes 1 to 255 and the NUL as the very last byte before a no-access page:
    // a service that reads past the NUL faults.
    for (auto fn : {lower, upper}) {
        const unsigned char *table = fn == lower ? LowerTable : UpperTable;
        dlltest::GuardedBytes buf(256);
        for (unsigned i = 0; i < 255; ++i) buf.data()[i] = static_cast<unsigned char>(i + 1);
        buf.data()[255] = 0;
        EXPECT_EQ(fn(buf.chars()), buf.chars());
        for (unsigned i = 0; i < 255; ++i) EXPECT_EQ(buf.data()[i], table[i + 1]) << "byte " << i + 1;
        EXPECT_EQ(buf.data()[255], 0);
    }
}

TEST(CaseAllBytes, CountedForms) {
    auto lower = MORVALIN(CharLowerBuffA);
    auto upper = MORVALIN(CharUpperBuffA);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    for (auto fn : {lower, upper}) {
        const unsigned char *table = fn == lower ? LowerTable : UpperTable;
        // 0 to 255 in a buffer that ends at a no-access page; the NUL at the
        // front must not stop the conversion.
        dlltest::GuardedBytes buf(256);
        for (unsigned i = 0; i < 256; ++i) buf.data()[i] = static_cast<unsigned char>(i);
        EXPECT_EQ(fn(buf.chars(), 256), 256u);
        for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(buf.data()[i], table[i]) << "byte " << i;
    }
}

// Letters and their case as Unicode's case data has them within code page
// 1251, and true is -1. A CHAR above 0x7F arrives sign-extended in its slot.
TEST(CaseAllBytes, Classification) {
    auto alpha = MORVALIN(IsCharAlphaA);
    auto isLower = MORVALIN(IsCharLowerA);
    auto isUpper = MORVALIN(IsCharUpperA);
    ASSERT_TRUE(alpha && isLower && isUpper);
    letter_cases::CheckEveryByte(kUnicodeLetterCases, [&](unsigned b) {
        const CHAR ch = static_cast<CHAR>(static_cast<unsigned char>(b));
        return letter_cases::Answers{alpha(ch), isLower(ch), isUpper(ch)};
    });
}

// Only the low 8 bits of the slot count, whatever the bits above hold.
TEST(CaseAllBytes, ClassificationIgnoresTheBitsAboveTheByte) {
    const ValueFn alpha = AsValueFn("IsCharAlphaA");
    const ValueFn isLower = AsValueFn("IsCharLowerA");
    const ValueFn isUpper = AsValueFn("IsCharUpperA");
    for (uint32_t high : {0x00000100u, 0x5A5A5A00u, 0xFFFFFF00u}) {
        SCOPED_TRACE(testing::Message() << "bits above: 0x" << std::hex << high);
        letter_cases::CheckEveryByte(kUnicodeLetterCases, [&](unsigned b) {
            return letter_cases::Answers{static_cast<int32_t>(alpha(high | b)), static_cast<int32_t>(isLower(high | b)),
                                         static_cast<int32_t>(isUpper(high | b))};
        });
    }
}

// ---------------------------------------------------------------------------
// The edges of the argument conventions: the tables that the native tests
// run too, with strings and buffers that end at a no-access page.

case_cases::Functions Functions() {
    return {MORVALIN(CharLowerA), MORVALIN(CharUpperA), MORVALIN(CharLowerBuffA), MORVALIN(CharUpperBuffA)};
}

TEST(CaseEdges, Characters) {
    for (const case_cases::CharacterCase &c : case_cases::CharacterCases()) case_cases::Check(c, Functions());
}

TEST(CaseEdges, StringsInPlace) {
    for (const case_cases::StringCase &c : case_cases::StringCases())
        case_cases::Check<dlltest::GuardedBytes>(c, Functions());
}

TEST(CaseEdges, CountedForms) {
    for (const case_cases::BufferCase &c : case_cases::BufferCases())
        case_cases::Check<dlltest::GuardedBytes>(c, Functions());
}

}  // namespace

// Long buffers of every shape: every byte as the table gives it.
TEST(CaseAllBytes, LongBuffersFollowTheTables) {
    auto lowerBuff = MORVALIN(CharLowerBuffA);
    auto upperBuff = MORVALIN(CharUpperBuffA);
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "CharUpperBuffA" : "CharLowerBuffA");
        byte_map_cases::CheckLongBuffers(upper ? morvalin::UpperTable : morvalin::LowerTable,
                                         [&](unsigned char *src, unsigned char *dst, size_t n) {
                                             if (dst != src) memcpy(dst, src, n);
                                             char *p = reinterpret_cast<char *>(dst);
                                             const DWORD count = static_cast<DWORD>(n);
                                             return (upper ? upperBuff(p, count) : lowerBuff(p, count)) == count;
                                         });
    }
}
