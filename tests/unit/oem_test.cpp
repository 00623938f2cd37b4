// The OEM conversions in the native core, under the sanitizers: every byte
// both ways, in place; the tables of calls at the edges of their argument
// conventions and of round trips, in buffers of the exact size, so that a
// missing terminator's read, a NUL written, or a touch where no work is due
// is reported; long buffers on each processor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../common/byte_map_cases.h"
#include "../common/oem_cases.h"
#include "data/char_tables.h"
#include "each_processor.h"
#include "exact.h"
#include "services/services.h"

namespace {

LPCSTR C(const unsigned char *p) { return reinterpret_cast<LPCSTR>(p); }
LPSTR S(unsigned char *p) { return reinterpret_cast<LPSTR>(p); }

const oem_cases::Functions kFunctions = {&CharToOemA, &OemToCharA, &CharToOemBuffA, &OemToCharBuffA};

}  // namespace

TEST(Oem, EveryByteBothForms) {
    struct Direction {
        BOOL(WINAPI *string)(LPCSTR, LPSTR);
        BOOL(WINAPI *counted)(LPCSTR, LPSTR, DWORD);
        const unsigned char *table;
    };
    for (const Direction &d : {Direction{CharToOemA, CharToOemBuffA, morvalin::AnsiToOemTable},
                               Direction{OemToCharA, OemToCharBuffA, morvalin::OemToAnsiTable}}) {
        // Heap blocks of the exact size, so that AddressSanitizer sees any
        // byte read or written past them.
        std::vector<unsigned char> src(256), dst(255, 0xCC);
        for (size_t i = 0; i < 255; ++i) src[i] = static_cast<unsigned char>(i + 1);
        src[255] = 0;
        ASSERT_EQ(d.string(C(src.data()), S(dst.data())), -1);
        for (size_t i = 0; i < 255; ++i) EXPECT_EQ(dst[i], d.table[i + 1]) << i + 1;

        std::vector<unsigned char> all(256), out(256);
        for (size_t i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
        ASSERT_EQ(d.counted(C(all.data()), S(out.data()), 256), -1);
        for (size_t i = 0; i < 256; ++i) EXPECT_EQ(out[i], d.table[i]) << i;

        ASSERT_EQ(d.counted(C(all.data()), S(all.data()), 256), -1);  // in place
        EXPECT_EQ(all, out);
    }
}

TEST(Oem, StringForms) {
    for (const oem_cases::StringCase &c : oem_cases::StringCases()) oem_cases::Check<ExactBytes>(c, kFunctions);
}

TEST(Oem, NoWorkAndNullPointers) {
    for (const oem_cases::NoWorkCase &c : oem_cases::NoWorkCases()) oem_cases::Check<ExactBytes>(c, kFunctions);
}

TEST(Oem, RoundTrips) {
    for (const oem_cases::RoundTrip &c : oem_cases::RoundTrips()) oem_cases::Check<ExactBytes>(c, kFunctions);
    oem_cases::CheckOemBytesBack<ExactBytes>(kFunctions);
}

// The counted forms on each processor: long buffers of every shape, in place
// and apart, give every byte as the table does, whichever kernel they take.
class OemBuffers : public countingplatform::EachProcessor {};
MORVALIN_ON_EACH_PROCESSOR(OemBuffers);

TEST_P(OemBuffers, LongBuffersFollowTheTables) {
    for (bool toOem : {true, false}) {
        SCOPED_TRACE(toOem ? "CharToOemBuffA" : "OemToCharBuffA");
        byte_map_cases::CheckLongBuffers(
            toOem ? morvalin::AnsiToOemTable : morvalin::OemToAnsiTable,
            [toOem](unsigned char *src, unsigned char *dst, size_t n) {
                const char *s = reinterpret_cast<const char *>(src);
                char *d = reinterpret_cast<char *>(dst);
                const DWORD count = static_cast<DWORD>(n);
                return (toOem ? CharToOemBuffA(s, d, count) : OemToCharBuffA(s, d, count)) != 0;
            });
    }
}

// A call of fewer than 256 bytes never asks the processor, in any form; a
// longer buffer asks at every call, AVX2 first and SSE2 only where AVX2 is
// missing (OemToCharBuffA has an AVX2 kernel only: half of its table's upper
// bytes need a look-up, which the SSE2 kernel does slower than the plain
// loop).
TEST_P(OemBuffers, OnlyLongCallsAskTheProcessor) {
    using countingplatform::QuestionsDuring;
    std::vector<char> text(300, 'a'), out(300);
    text[255] = 0;  // a string of 255 letters
    for (auto buffer : {&CharToOemBuffA, &OemToCharBuffA}) {
        for (DWORD n : {1u, 16u, 255u}) EXPECT_EQ(QuestionsDuring([&] { buffer(text.data(), out.data(), n); }), 0) << n;
        for (DWORD n : {256u, 300u})
            EXPECT_EQ(QuestionsDuring([&] { buffer(text.data(), out.data(), n); }),
                      countingplatform::QuestionsOfALongCall(GetParam()))
                << n;
    }
    for (auto string : {&CharToOemA, &OemToCharA})
        EXPECT_EQ(QuestionsDuring([&] { string(text.data(), out.data()); }), 0);
}
