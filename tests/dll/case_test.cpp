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
// The edges of the argument conventions, one row each.

enum class Form {
    Value,       // one 32-bit value: a character for CharLowerA/CharUpperA, a CHAR slot for the IsChar* ones
    String,      // the address of a NUL-terminated string, the NUL last before a no-access page
    Counted,     // a buffer that ends at a no-access page, and a count
    NullCounted  // a null buffer and a count
};

struct EdgeCase {
    const char *what;
    const char *service;
    Form form;
    uint32_t value;  // the character value, or the count
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
    uint32_t result;  // for Form::String, the result must be the address passed
};

// clang-format off
const std::vector<EdgeCase> &EdgeCases() {
    static const std::vector<EdgeCase> cases = {
        // A value below 256 is a character; were it read as an address, the
        // null page would fault.
        {"0 is the character NUL, not a null string", "CharLowerA", Form::Value, 0, {}, {}, 0},
        {"0 is the character NUL (upper)", "CharUpperA", Form::Value, 0, {}, {}, 0},
        {"255 is still a character", "CharUpperA", Form::Value, 0xFF, {}, {}, 0xDF},
        {"a becomes A, the bits above zero", "CharUpperA", Form::Value, 0x61, {}, {}, 0x41},
        {"A becomes a", "CharLowerA", Form::Value, 0x41, {}, {}, 0x61},
        {"a non-letter character comes back as it is", "CharUpperA", Form::Value, 0x35, {}, {}, 0x35},
        {"micro sign has no capital here", "CharUpperA", Form::Value, 0xB5, {}, {}, 0xB5},
        {"0x141 is classified as 0x41", "IsCharAlphaA", Form::Value, 0x141, {}, {}, 0xFFFFFFFF},
        {"0x161 is classified as 0x61", "IsCharLowerA", Form::Value, 0x161, {}, {}, 0xFFFFFFFF},
        {"a sign-extended 0xE0 is the small letter", "IsCharLowerA", Form::Value, 0xFFFFFFE0, {}, {}, 0xFFFFFFFF},
        {"a is lower", "IsCharLowerA", Form::Value, 0x61, {}, {}, 0xFFFFFFFF},
        {"A is not lower", "IsCharLowerA", Form::Value, 0x41, {}, {}, 0},
        {"A is upper", "IsCharUpperA", Form::Value, 0x41, {}, {}, 0xFFFFFFFF},
        {"a is not upper", "IsCharUpperA", Form::Value, 0x61, {}, {}, 0},
        {"a digit is not lower", "IsCharLowerA", Form::Value, 0x35, {}, {}, 0},
        {"a digit is not upper", "IsCharUpperA", Form::Value, 0x35, {}, {}, 0},
        {"NUL is not lower", "IsCharLowerA", Form::Value, 0, {}, {}, 0},
        {"NUL is not upper", "IsCharUpperA", Form::Value, 0, {}, {}, 0},
        {"micro sign is no letter, so neither case", "IsCharLowerA", Form::Value, 0xB5, {}, {}, 0},
        {"micro sign is not alpha", "IsCharAlphaA", Form::Value, 0xB5, {}, {}, 0},

        {"ABC in place", "CharLowerA", Form::String, 0, {0x41, 0x42, 0x43, 0}, {0x61, 0x62, 0x63, 0}, 0},
        {"Cyrillic and Latin mixed", "CharUpperA", Form::String, 0, {0xE0, 0x61, 0xFF, 0xB5, 0x31, 0}, {0xC0, 0x41, 0xDF, 0xB5, 0x31, 0}, 0},
        {"empty string: nothing written", "CharLowerA", Form::String, 0, {0}, {0}, 0},
        {"empty string (upper)", "CharUpperA", Form::String, 0, {0}, {0}, 0},
        {"stops at the first NUL", "CharUpperA", Form::String, 0, {0x61, 0, 0x62, 0}, {0x41, 0, 0x62, 0}, 0},

        {"NULs do not end a counted conversion", "CharUpperBuffA", Form::Counted, 3, {0x61, 0, 0x62}, {0x41, 0, 0x42}, 3},
        {"bytes beyond a NUL up to the count", "CharLowerBuffA", Form::Counted, 5, {0x41, 0, 0, 0xC0, 0x5A}, {0x61, 0, 0, 0xE0, 0x7A}, 5},
        {"only count bytes", "CharUpperBuffA", Form::Counted, 2, {0x61, 0x62, 0x63}, {0x41, 0x42, 0x63}, 2},
        {"count 0 touches nothing", "CharUpperBuffA", Form::Counted, 0, {0x61}, {0x61}, 0},
        {"count -1 touches nothing and comes back", "CharLowerBuffA", Form::Counted, 0xFFFFFFFF, {0x41}, {0x41}, 0xFFFFFFFF},
        {"the most negative count comes back", "CharUpperBuffA", Form::Counted, 0x80000000, {0x61}, {0x61}, 0x80000000},
        {"count 0, null buffer", "CharLowerBuffA", Form::NullCounted, 0, {}, {}, 0},
        {"count 0, null buffer (upper)", "CharUpperBuffA", Form::NullCounted, 0, {}, {}, 0},
        {"count -1, null buffer", "CharLowerBuffA", Form::NullCounted, 0xFFFFFFFF, {}, {}, 0xFFFFFFFF},
        {"count -1, null buffer (upper)", "CharUpperBuffA", Form::NullCounted, 0xFFFFFFFF, {}, {}, 0xFFFFFFFF},
        {"positive count, null buffer: nothing converted", "CharLowerBuffA", Form::NullCounted, 4, {}, {}, 0},
        {"positive count, null buffer (upper)", "CharUpperBuffA", Form::NullCounted, 1, {}, {}, 0},
    };
    return cases;
}
// clang-format on

TEST(CaseEdges, Table) {
    for (const EdgeCase &c : EdgeCases()) {
        SCOPED_TRACE(std::string(c.service) + ": " + c.what);
        switch (c.form) {
            case Form::Value: {
                const ValueFn fn = AsValueFn(c.service);
                ASSERT_NE(fn, nullptr);
                EXPECT_EQ(fn(c.value), c.result);
                break;
            }
            case Form::String: {
                auto fn = dlltest::Bind<decltype(&::CharLowerA)>(c.service);
                ASSERT_NE(fn, nullptr);
                dlltest::GuardedBytes buf(c.before.size());
                memcpy(buf.data(), c.before.data(), c.before.size());
                EXPECT_EQ(fn(buf.chars()), buf.chars());
                EXPECT_EQ(std::vector<unsigned char>(buf.data(), buf.end()), c.after);
                break;
            }
            case Form::Counted: {
                auto fn = dlltest::Bind<decltype(&::CharLowerBuffA)>(c.service);
                ASSERT_NE(fn, nullptr);
                dlltest::GuardedBytes buf(c.before.size());
                memcpy(buf.data(), c.before.data(), c.before.size());
                EXPECT_EQ(fn(buf.chars(), c.value), c.result);
                EXPECT_EQ(std::vector<unsigned char>(buf.data(), buf.end()), c.after);
                break;
            }
            case Form::NullCounted: {
                auto fn = dlltest::Bind<decltype(&::CharLowerBuffA)>(c.service);
                ASSERT_NE(fn, nullptr);
                EXPECT_EQ(fn(nullptr, c.value), c.result);
                break;
            }
        }
    }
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
